// The language of the texts on screen. TAV's texts are written in Japanese; English comes
// from TAV's own translation, and Qt's own texts (dialogs, standard buttons, context menus)
// from Qt's translations for the same language. Files stay code page 932 in either language.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <cstdint>
#include <optional>
#include <string>

namespace tav {

enum class Language { Japanese, English };

// Values of the setting language1 in TAV.INI: the desktop's language, or one fixed.
inline constexpr int32_t kLanguageAsDesktop = 0, kLanguageJapanese = 1, kLanguageEnglish = 2;

// The language of the desktop from its list of preferred languages as Qt reads them
// (QLocale::uiLanguages, from LANGUAGE, LC_ALL, LC_MESSAGES and LANG): the first of them that
// TAV speaks; the C and POSIX locales (and an empty list) give Japanese, a list of only other
// languages English, which more of their users read than Japanese.
Language desktop_language(const QStringList& ui_languages);

// The setting's language; any other value than the two fixed ones follows the desktop.
Language chosen_language(int32_t setting, const QStringList& ui_languages);

// The language of the running desktop (QLocale::system()).
Language system_desktop_language();

// A text of TAV for the screen, as code page 932 like every text of TAV: the Japanese
// source text (UTF-8, as written in the code) translated for the chosen language through
// Qt's translation system. The texts that lupdate collects are the calls of this function
// and of QCoreApplication::translate, tr and QT_TRANSLATE_NOOP.
std::string screen_text(const char* context, const char* source);

// Where TAV's English translation lies (a resource of the windowed program).
inline constexpr char kEnglishTranslation[] = ":/tav/i18n/tav_en.qm";

// The translators of one language, installed into the running application while this
// object holds them, and never longer than the application lives (they are its children).
// Qt's Japanese translations come from Qt's own folder (Debian's qt6-translations-l10n); a
// missing file leaves Qt's English texts and is not an error.
class Translations {
public:
    Translations() = default;
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;
    ~Translations();

    // Replaces the installed translators by those of language. False when TAV's own
    // translation for it cannot be loaded (its texts then stay Japanese). The language in
    // place already is kept as it is: each translation file is loaded once.
    bool apply(Language language);
    Language language() const { return language_; }
    // True when Qt's own texts are translated too (always for English, whose Qt texts are
    // the originals).
    bool qt_texts_translated() const { return qt_texts_translated_; }

private:
    bool apply_anew(Language language);
    void remove();

    Language language_ = Language::Japanese;
    std::optional<bool> applied_;  // what apply gave for language_; empty before the first
    bool qt_texts_translated_ = false;
    QPointer<QTranslator> own_;
    QPointer<QTranslator> qt_;
};

}  // namespace tav

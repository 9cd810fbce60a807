/*
 * Picks Japanese or English from a setting or the desktop's language list, and keeps the matching
 * Qt translators installed in the application. Translations::apply is the way in: it repeats its
 * remembered result for a language already in place, otherwise it removes the old translators and
 * loads new ones. screen_text goes through whatever is installed at the moment of the call, so a
 * text fetched before a change keeps its old language.
 */
#include "app/core/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include "platform/platform.h"

namespace tav {

Language desktop_language(const QStringList& ui_languages) {
    for (const QString& name : ui_languages) {
        // Both separators are cut, so "ja-JP" and "ja_JP" each give "ja".
        const QString code = name.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        if (code == u"ja") return Language::Japanese;
        if (code == u"en") return Language::English;
        if (code == u"c" || code == u"posix") return Language::Japanese;
    }
    // A list that is not empty gets here only when no entry matched: {"de-DE", "fr"} gives
    // English.
    return ui_languages.isEmpty() ? Language::Japanese : Language::English;
}

Language chosen_language(int32_t setting, const QStringList& ui_languages) {
    if (setting == kLanguageJapanese) return Language::Japanese;
    if (setting == kLanguageEnglish) return Language::English;
    return desktop_language(ui_languages);
}

Language system_desktop_language() { return desktop_language(QLocale::system().uiLanguages()); }

std::string screen_text(const char* context, const char* source) {
    const QByteArray text = QCoreApplication::translate(context, source).toUtf8();
    std::string cp932;
    // Every translation has a code page 932 form; the source text is the fallback.
    if (!platform::utf8_to_cp932(std::string_view(text.constData(), text.size()), cp932))
        return platform::cp932(source);
    return cp932;
}

Translations::~Translations() { remove(); }

void Translations::remove() {
    for (QPointer<QTranslator>* slot : {&own_, &qt_}) {
        // The application may have deleted its child translators first; the QPointer is then null,
        // which prevents a second delete.
        if (!slot->isNull()) {
            QCoreApplication::removeTranslator(slot->data());
            delete slot->data();
        }
        *slot = nullptr;
    }
    qt_texts_translated_ = false;
    applied_.reset();
}

bool Translations::apply(Language language) {
    // A failed load is remembered too: asking again for the same language returns false without
    // another try.
    if (applied_ && language == language_) return *applied_;
    applied_ = apply_anew(language);
    return *applied_;
}

bool Translations::apply_anew(Language language) {
    remove();
    language_ = language;
    QCoreApplication* app = QCoreApplication::instance();
    if (language == Language::English) {
        // Qt's own texts are English already.
        qt_texts_translated_ = true;
        auto* own = new QTranslator(app);
        if (!own->load(QString::fromLatin1(kEnglishTranslation))) {
            delete own;
            return false;
        }
        QCoreApplication::installTranslator(own);
        own_ = own;
        return true;
    }
    // Japanese: TAV's texts are the originals; Qt's come from its translations.
    auto* qt = new QTranslator(app);
    if (!qt->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        // qt_texts_translated_ stays false here, as remove() left it.
        return true;
    }
    QCoreApplication::installTranslator(qt);
    qt_ = qt;
    qt_texts_translated_ = true;
    return true;
}

}  // namespace tav

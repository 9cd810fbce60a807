#!/usr/bin/env python3
"""Keeps TAV's English translation complete.

  translations.py check  LUPDATE TS_FILE SOURCE_DIR...   exit 1 when a text has no translation
                                                         or TS_FILE keeps texts the code lost
  translations.py update LUPDATE TS_FILE SOURCE_DIR...   merges new texts into TS_FILE and
                                                         drops those the code no longer has

Both run Qt's lupdate over the sources (into a copy of the file for "check"), so the texts
found are exactly those that Qt's translation system will look up; a text counts as
translated when its translation is present, not empty and not marked unfinished.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# The options shared by both modes: no source locations (they would change with every edit);
# texts the code no longer has are dropped, not kept as vanished entries;
# tav::screen_text is read like QCoreApplication::translate.
LUPDATE_OPTIONS = ["-locations", "none", "-no-obsolete", "-no-ui-lines", "-silent",
                   "-extensions", "cpp,h", "-source-language", "ja", "-target-language", "en",
                   "-tr-function-alias", "translate+=screen_text"]


def run_lupdate(lupdate, ts_file, sources):
    # Headers are included from the source root, so that tr() finds its class's namespace.
    roots = sorted({os.path.dirname(os.path.abspath(source)) for source in sources})
    includes = [option for root in roots for option in ("-I", root)]
    result = subprocess.run([lupdate, *LUPDATE_OPTIONS, *includes, *sources, "-ts", ts_file],
                            capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout + result.stderr)
        sys.exit(f"lupdate failed with status {result.returncode}")


def full_text(element):
    """The text of a source or translation; lupdate writes control characters as <byte>."""
    if element is None:
        return ""
    parts = [element.text or ""]
    for child in element:
        if child.tag == "byte":
            parts.append(chr(int(child.get("value", "0").lstrip("x"), 16)))
        parts.append(child.tail or "")
    return "".join(parts)


def untranslated(ts_file):
    """(context, source) of every live message without a finished translation."""
    missing = []
    for context in ET.parse(ts_file).getroot().iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else None
            if kind in ("obsolete", "vanished"):
                continue
            # A text with a count (%n) has one form for each plural of the language.
            forms = translation.findall("numerusform") if translation is not None else []
            texts = [full_text(form) for form in forms] if forms else [full_text(translation)]
            if translation is None or kind == "unfinished" or not all(t.strip() for t in texts):
                missing.append((name, full_text(message.find("source"))))
    return missing


# Japanese texts of the code that are names, not texts on screen: font families.
NOT_SHOWN = {"標準明朝", "IPA明朝", "ＭＳ ゴシック", "IPAゴシック"}
JAPANESE = re.compile("[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]")
LITERALS = re.compile(r'"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*')
# What stands right before a text that goes through the translation system.
MARKED_BEFORE = re.compile(r'\b(?:tr|translate|QT_TRANSLATE_NOOP|QT_TR_NOOP|screen_text)\(\s*'
                           r'(?:"(?:[^"\\\n]|\\.)*"\s*,\s*)?$')
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}


def code_without_comments(text):
    """The text with // and /* */ comments blanked, string literals kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif text[i] in "\"'":
            quote, j = text[i], i + 1
            while j < n and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def literal_value(match):
    value = ""
    for part in re.findall(r'"((?:[^"\\]|\\.)*)"', match):
        value += re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), part)
    return value


def unmarked_texts(sources, known):
    """Japanese literals of the sources that lupdate did not collect: texts that would stay
    Japanese in every language."""
    found = []
    for source in sources:
        for folder, _, files in os.walk(source):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    code = code_without_comments(f.read())
                for match in LITERALS.finditer(code):
                    value = literal_value(match.group(0))
                    if not JAPANESE.search(value) or value in NOT_SHOWN:
                        continue
                    # Marked where it is written, and collected by lupdate.
                    marked = MARKED_BEFORE.search(code[max(0, match.start() - 200):match.start()])
                    if not marked or value not in known:
                        found.append((path, value))
    return found


def sources_of(ts_file):
    """The source texts that the code still uses (not those lupdate marked vanished)."""
    live = set()
    for message in ET.parse(ts_file).getroot().iter("message"):
        translation = message.find("translation")
        if translation is None or translation.get("type") not in ("obsolete", "vanished"):
            live.add(full_text(message.find("source")))
    return live


def messages_of(ts_file):
    """(context, source) of every message the file holds, vanished ones too."""
    return {(context.findtext("name", ""), full_text(message.find("source")))
            for context in ET.parse(ts_file).getroot().iter("context")
            for message in context.iter("message")}


def live_count(ts_file):
    count = 0
    for message in ET.parse(ts_file).getroot().iter("message"):
        translation = message.find("translation")
        if translation is None or translation.get("type") not in ("obsolete", "vanished"):
            count += 1
    return count


def main(argv):
    if len(argv) < 5 or argv[1] not in ("check", "update"):
        sys.exit(__doc__)
    mode, lupdate, ts_file, sources = argv[1], argv[2], argv[3], argv[4:]
    if mode == "update":
        run_lupdate(lupdate, ts_file, sources)
        missing = untranslated(ts_file)
        print(f"{ts_file}: {live_count(ts_file)} texts, {len(missing)} without translation")
        return 0
    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, os.path.basename(ts_file))
        shutil.copyfile(ts_file, copy)
        run_lupdate(lupdate, copy, sources)
        missing = untranslated(copy)
        total = live_count(copy)
        unmarked = unmarked_texts(sources, sources_of(copy))
        stale = sorted(messages_of(ts_file) - messages_of(copy))
    if total == 0:
        print("no translatable texts found: the sources or lupdate are not what they should be")
        return 1
    for context, source in missing:
        print(f"no English translation: [{context}] {source!r}")
    for path, value in unmarked:
        print(f"not through the translation system: {path}: {value!r}")
    for context, source in stale:
        print(f"kept though the code no longer has it: [{context}] {source!r}")
    if stale:
        print(f"{len(stale)} texts of {ts_file} are gone from the code; "
              f"drop them with: translations.py update ...")
        return 1
    if unmarked:
        print(f"{len(unmarked)} Japanese texts of the code are not marked for translation "
              f"(tr, QCoreApplication::translate, QT_TRANSLATE_NOOP or screen_text)")
        return 1
    if missing:
        print(f"{len(missing)} of {total} texts have no English translation; "
              f"add them with: translations.py update ... and Qt Linguist")
        return 1
    print(f"all {total} texts have an English translation")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

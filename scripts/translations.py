#!/usr/bin/env python3
"""Keeps TAV's English translation complete.

  translations.py check  LUPDATE TS_FILE SOURCE_DIR...   exit 1 when a text has no translation
  translations.py update LUPDATE TS_FILE SOURCE_DIR...   merges new texts into TS_FILE

Both run Qt's lupdate over the sources (into a copy of the file for "check"), so the texts
found are exactly those that Qt's translation system will look up; a text counts as
translated when its translation is present, not empty and not marked unfinished.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# The options shared by both modes: no source locations (they would change with every edit).
LUPDATE_OPTIONS = ["-locations", "none", "-no-ui-lines", "-silent", "-extensions", "cpp,h"]


def run_lupdate(lupdate, ts_file, sources):
    result = subprocess.run([lupdate, *LUPDATE_OPTIONS, *sources, "-ts", ts_file],
                            capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout + result.stderr)
        sys.exit(f"lupdate failed with status {result.returncode}")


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
            if translation is None or kind == "unfinished" or not (translation.text or "").strip():
                missing.append((name, message.findtext("source", "")))
    return missing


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
    if total == 0:
        print("no translatable texts found: the sources or lupdate are not what they should be")
        return 1
    for context, source in missing:
        print(f"no English translation: [{context}] {source!r}")
    if missing:
        print(f"{len(missing)} of {total} texts have no English translation; "
              f"add them with: translations.py update ... and Qt Linguist")
        return 1
    print(f"all {total} texts have an English translation")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

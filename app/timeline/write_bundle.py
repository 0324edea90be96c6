"""Writes the laboratory's application bundle around its main movie: Info.plist (through
plistlib), the application descriptor and the root movie. The data files are written into the
same folder by app/CSV.

    write_bundle.py <main movie .zkt> <bundle folder>
"""

import os
import plistlib
import shutil
import sys

IDENTIFIER = "com.pelvanor.alembra"
VERSION = "4.0.0"
ROOT_MOVIE = "Laboratory.zkt"

DESCRIPTOR = f"""<?xml version="1.0" encoding="utf-8"?>
<application xmlns="http://ns.korva.com/qor/application/33.1">
  <id>{IDENTIFIER}</id>
  <versionNumber>{VERSION}</versionNumber>
  <initialWindow><content>{ROOT_MOVIE}</content></initialWindow>
</application>
"""

INFO = {
    "CFBundleExecutable": "Laboratory",
    "CFBundleIdentifier": IDENTIFIER,
    "CFBundleShortVersionString": VERSION,
    "CTInitialWindowContent": ROOT_MOVIE,
    "CTInitialWindowTitle": "Laboratory",
    "CTNamespaceURI": "http://ns.korva.com/qor/application/33.1",
    "CTAspectRatio": "landscape",
    "CTAutoOrients": True,
    "UIStatusBarHidden": True,
    "renderMode": "cpu",
    "CTMaxZKTMajorVersion": 44,
    # The native extensions whose packages the build lays into META-INF/QOR/extensions.
    "Extensions": ["com.pelvanor.Vibration", "com.pelvanor.Core"],
}


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    movie, bundle = argv[1], argv[2]
    os.makedirs(os.path.join(bundle, "META-INF", "QOR"), exist_ok=True)
    with open(os.path.join(bundle, "Info.plist"), "wb") as f:
        plistlib.dump(INFO, f)
    with open(os.path.join(bundle, "META-INF", "QOR", "application.xml"), "w", encoding="utf-8") as f:
        f.write(DESCRIPTOR)
    shutil.copyfile(movie, os.path.join(bundle, ROOT_MOVIE))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

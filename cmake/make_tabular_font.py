#!/usr/bin/env python3
"""Makes a copy of an Inter face whose default digits are its tabular ones.

Qt 6.4 cannot switch on the OpenType feature "tnum" per font, so the figure
styles draw with this copy: the character map points each character that the
font's tnum feature replaces (the digits and their companions) at the
replacement glyph, and the family is renamed so both faces can be installed
side by side. Everything else (outlines, kerning, metrics) is left as it is.

usage: make_tabular_font.py SOURCE.otf TARGET.otf FAMILY
"""
import sys

from fontTools.ttLib import TTFont


def tnum_map(font):
    gsub = font["GSUB"].table
    mapping = {}
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            lookup = gsub.LookupList.Lookup[index]
            if lookup.LookupType != 1:  # single substitution only
                continue
            for sub in lookup.SubTable:
                mapping.update(sub.mapping)
    return mapping


def main(source, target, family):
    font = TTFont(source)
    mapping = tnum_map(font)
    if not mapping:
        sys.exit(f"{source} has no tabular figures to use")
    digits = font.getBestCmap()
    for ch in "0123456789":
        if digits.get(ord(ch)) not in mapping:
            sys.exit(f"{source}: the digit {ch} has no tabular form")
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for code, glyph in list(table.cmap.items()):
            if glyph in mapping:
                table.cmap[code] = mapping[glyph]

    old_family = None
    for record in font["name"].names:
        if record.nameID == 1:
            old_family = record.toUnicode()
            break
    for record in font["name"].names:
        if record.nameID in (1, 3, 4, 6, 16):
            text = record.toUnicode()
            if record.nameID == 6:
                text = text.replace(old_family, family.replace(" ", ""))
            else:
                text = text.replace(old_family, family)
            record.string = text
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])

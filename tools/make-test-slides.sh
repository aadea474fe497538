#!/usr/bin/env bash
# Makes the slide deck of the document tests: a PowerPoint file (PPTX) of
# three 4:3 slides, each with a red bar as wide as its number (a fifth of
# the width from 5 % for slide 1, and so on), drawn like the pages of the
# tests' PDF so that the same checks read both. LibreOffice writes it from
# an OpenDocument presentation made here.
#   tools/make-test-slides.sh <out.pptx>
set -euo pipefail
out="${1:?usage: make-test-slides.sh out.pptx}"
command -v soffice >/dev/null || { echo "make-test-slides: LibreOffice (soffice) is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Page 28 x 21 cm; bar from 5 % across, a third of the height high, in the middle.
slides=""
for page in 1 2 3; do
  width=$(awk "BEGIN { printf \"%.2f\", 28 * 0.15 * $page }")
  slides+="<draw:page draw:name=\"page$page\" draw:master-page-name=\"plain\">
  <draw:rect draw:style-name=\"bar\" svg:x=\"1.4cm\" svg:y=\"7cm\" svg:width=\"${width}cm\" svg:height=\"7cm\"/>
</draw:page>"
done

cat > "$work/slides.fodp" <<FODP
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
  xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
  xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
  xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
  office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:page-layout style:name="layout">
   <style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm"
     fo:page-width="28cm" fo:page-height="21cm" style:print-orientation="landscape"/>
  </style:page-layout>
  <style:style style:name="white" style:family="drawing-page">
   <style:drawing-page-properties draw:fill="solid" draw:fill-color="#ffffff" presentation:background-visible="true"
     xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"/>
  </style:style>
  <style:style style:name="bar" style:family="graphic">
   <style:graphic-properties draw:stroke="none" draw:fill="solid" draw:fill-color="#ff0000"/>
  </style:style>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="plain" style:page-layout-name="layout" draw:style-name="white"/>
 </office:master-styles>
 <office:body>
  <office:presentation>
$slides
  </office:presentation>
 </office:body>
</office:document>
FODP

# A profile of its own, so a running LibreOffice or a missing home does not matter.
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to pptx --outdir "$work" "$work/slides.fodp" >/dev/null 2>&1
[ -s "$work/slides.pptx" ] || { echo "make-test-slides: LibreOffice made no PPTX" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
mv "$work/slides.pptx" "$out"

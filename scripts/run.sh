#!/usr/bin/env bash
# Installs what is missing, builds, builds the database beside the program and starts it.
# The ICD-10 source is ../shared/data/icd10/icd_10_v2019.xml, or the file named by $NOSOLEX_ICD_XML;
# without either, the small sample classification shipped in data/ is used. The WHO's notes come
# from ../shared/data/icd10/icd-en.csv, or the file named by $NOSOLEX_ICD_NOTES, when it is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NOSOLEX_BUILD_DIR:-$root/build/release}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

source=${NOSOLEX_ICD_XML:-$root/../shared/data/icd10/icd_10_v2019.xml}
if [[ ! -f "$source" ]]; then
    echo "No ICD-10 source at $source: building the database from the sample data/sample-icd10.xml."
    source=$root/data/sample-icd10.xml
fi
# The WHO's notes go with the WHO's classification: ../shared/data/icd10/icd-en.csv, or the file
# named by $NOSOLEX_ICD_NOTES.
notes=()
notes_file=${NOSOLEX_ICD_NOTES:-$root/../shared/data/icd10/icd-en.csv}
if [[ $source != "$root/data/sample-icd10.xml" && -f "$notes_file" ]]; then
    notes=(--notes "$notes_file")
fi
"$build/tools/nosolex-mkdb" --overlay "$root/data/titles-ro.tsv" "${notes[@]}" "$source" "$build/src/nosolex.gdb"

if [[ -z "${DISPLAY:-}" ]]; then
    echo "No X display: starting the program on a virtual one (Xvfb)."
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$build/src/nosolexd"
fi
exec "$build/src/nosolexd"

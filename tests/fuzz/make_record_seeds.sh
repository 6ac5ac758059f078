#!/bin/sh
# Writes the seeds of fw_fuzz_drawing_records into OUTDIR: the example
# drawings, the drawing corpus of the file fuzzer, and the drawing each test
# macro leaves (run from the macro's own folder, as the macro tests run).
#   tests/fuzz/make_record_seeds.sh CLI OUTDIR
# CLI is a formwright-cli of any build.
set -e
cli=$(realpath "$1")
out=$(realpath -m "$2")
repo=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"
for f in "$repo"/examples/*.fw "$repo"/tests/fuzz/corpus/drawing/*.fw; do
  cp "$f" "$out/$(basename "$(dirname "$f")")_$(basename "$f")"
done
find "$repo/tests/ml" -name '*.fwx' | sort | while read -r script; do
  name=$(echo "${script#$repo/}" | tr '/' '_')
  (cd "$(dirname "$script")" && "$cli" run "$(basename "$script")" --save "$out/$name.fw" >/dev/null 2>&1) || true
done
ls "$out" | wc -l

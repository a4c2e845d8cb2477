#!/usr/bin/env bash
# Checks every tracked .cpp and .h of src/, tests/ and bench/ with
# clang-format (layout) and clang-tidy (names and likely faults), using the
# compile flags of build/compile_commands.json, on all cores; type names
# with a T or E prefix are reported too.
#
#   scripts/lint.sh [--fix] [path...]
#
# Without --fix: prints each finding, then the number of findings per check
# and per folder, and exits 1 when there is any. With --fix: applies the
# fixes of both tools (clang-tidy first, so renamed code is laid out after),
# then checks again. Paths limit the run to the tracked files below them.
#
# BUILD_DIR picks another build folder; CLANG_FORMAT and CLANG_TIDY other
# tool binaries.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
clang_format=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format)}
clang_tidy=${CLANG_TIDY:-$(command -v clang-tidy-14 || command -v clang-tidy)}
apply_replacements=$(command -v clang-apply-replacements-14 || command -v clang-apply-replacements || true)
jobs=$(nproc)
type_prefix='(class|struct|union|enum)[[:space:]]+((class|struct)[[:space:]]+)?[TE][A-Z][a-z][[:alnum:]_]*|using[[:space:]]+[TE][A-Z][a-z][[:alnum:]_]*[[:space:]]*='

fix=0
paths=()
for arg in "$@"; do
    case $arg in
        --fix) fix=1 ;;
        -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
        -*) echo "lint.sh: unknown option $arg" >&2; exit 2 ;;
        *) paths+=("$arg") ;;
    esac
done

cd "$root"
if [[ ${#paths[@]} -eq 0 ]]; then
    paths=(src tests bench)
fi
mapfile -t files < <(git ls-files -- "${paths[@]}" | grep -E '^(src|tests|bench)/.*\.(cpp|h)$' || true)
if [[ ${#files[@]} -eq 0 ]]; then
    echo "lint.sh: no tracked .cpp or .h files under ${paths[*]}" >&2
    exit 2
fi

# clang-tidy takes each file's flags from the build; configuring is enough
# (the include roots are links made at configure time).
if [[ ! -f $build/compile_commands.json ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# clang-tidy runs once per source file and reports the project headers it
# includes as well; a finding in a header shows in every run that includes
# it and is counted once. A header that no file of the run includes is run
# on its own, with the flags of its folder's sources.
tidy_one() {
    local file=$1 out
    out=$work/tidy/$(echo "$file" | tr / _)
    local args=(-p "$build" --quiet --extra-arg=-Wno-pragma-once-outside-header
        "--header-filter=^($root/(src|tests|bench)|$build/include)/")
    if [[ $fix -eq 1 ]]; then
        args+=("--export-fixes=$out.yaml")
    fi
    "$clang_tidy" "${args[@]}" "$root/$file" >"$out.log" 2>&1 || true
}
export -f tidy_one

# Headers reached through a library's include root (build/include/...) are
# links into src/, and a header included beside its includer goes by its
# real path. Rewrites the given files so every header goes by its real path:
# findings show once and fixes to one header merge instead of colliding.
real_paths() {
    local script=$work/paths.sed
    : >"$script"
    grep -ohE "$build/include/[^':[:space:]]+" "$@" | sort -u | while read -r link; do
        echo "s|$link|$(realpath "$link")|g" >>"$script"
    done || true
    sed -i -f "$script" "$@"
}
export root build work fix clang_tidy
mkdir -p "$work/tidy"

# A quoted include names a file beside the includer, or one below src/ (the
# libraries' include roots) or tests/ (the shared test helpers). Only the
# files of this run count, so a header asked for alone is still checked.
{ printf '%s\n' "${files[@]}" | xargs grep -Ho '^#include "[^"]*"' || true; } |
    awk -F: '{ inc = $2; sub(/^#include "/, "", inc); sub(/"$/, "", inc);
               dir = $1; sub(/[^\/]*$/, "", dir);
               print dir inc; print "src/" inc; print "tests/" inc }' | sort -u >"$work/included"
tidy_files=()
for file in "${files[@]}"; do
    if [[ $file == *.cpp ]] || ! grep -qxF "$file" "$work/included"; then
        tidy_files+=("$file")
    fi
done

if [[ $fix -eq 1 ]]; then
    if [[ -z $apply_replacements ]]; then
        echo "lint.sh: --fix needs clang-apply-replacements" >&2
        exit 2
    fi
    printf '%s\n' "${tidy_files[@]}" | xargs -P "$jobs" -I{} bash -c 'tidy_one "$1"' _ {}
    find "$work/tidy" -name '*.yaml' -size 0 -delete
    if compgen -G "$work/tidy/*.yaml" >/dev/null; then
        real_paths "$work"/tidy/*.yaml
    fi
    "$apply_replacements" "$work/tidy"
    printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 8 "$clang_format" -i
    rm -rf "$work/tidy"
    mkdir -p "$work/tidy"
    fix=0
fi

printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 8 "$clang_format" --dry-run -Werror >"$work/format.log" 2>&1 || true
printf '%s\n' "${tidy_files[@]}" | xargs -P "$jobs" -I{} bash -c 'tidy_one "$1"' _ {}

# clang-tidy's naming check takes "TIdServer" and "EIdError" for CamelCase;
# type names carry no T or E prefix, so declarations of such names are
# found here (renaming them is left to the author).
printf '%s\n' "${files[@]}" | xargs grep -nE "$type_prefix" /dev/null |
    awk -F: -v re="$type_prefix" '{ line = $0; sub(/^[^:]*:[0-9]+:/, "", line); match(line, re);
        decl = substr(line, RSTART, RLENGTH); n = split(decl, words, /[ \t=]+/);
        name = words[n] == "" ? words[n - 1] : words[n];
        printf "%s:%s:%d: warning: type name %s has a T or E prefix [type-name-prefix]\n", $1, $2, RSTART, name }' \
    >"$work/prefix.log" || true

# One line per finding: "path:line:col: kind: message [check]", the path
# relative to the root. clang-format's findings count under its own name.
{
    cat "$work/prefix.log"
    grep -hE '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' "$work"/tidy/*.log || true
    grep -hE '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' "$work/format.log" |
        sed -E 's/ \[-Wclang-format-violations\]$//; s/$/ [clang-format]/' || true
} | sort -u >"$work/raw"
real_paths "$work/raw"
sed "s|^$root/||" "$work/raw" | sort -u >"$work/all"
# Only the files asked for: a run over a few files also sees the headers
# they include.
printf '%s\n' "${files[@]}" >"$work/wanted"
awk -F: 'NR == FNR { wanted[$0] = 1; next } $1 in wanted' "$work/wanted" "$work/all" >"$work/findings"

count=$(wc -l <"$work/findings")
if [[ $count -eq 0 ]]; then
    echo "lint: ${#files[@]} files clean"
    exit 0
fi

cat "$work/findings"
echo
echo "findings per check:"
sed -E 's/.*\[([^]]+)\]$/\1/' "$work/findings" | sort | uniq -c | sort -rn
echo
echo "findings per folder:"
sed -E 's|:.*||; s|/[^/]*$||' "$work/findings" | sort | uniq -c | sort -rn
echo
echo "lint: $count findings in ${#files[@]} files"
exit 1

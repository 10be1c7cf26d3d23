#!/usr/bin/env bash
# Checks that each folder includes only the folders below it:
#   game        everything below it
#   level       foundation, platform (never display, sound or input)
#   sound       display, foundation, platform (never level or input)
#   input       display, foundation, platform (never level or sound)
#   display     foundation, platform (display/picture counts as display)
#   foundation  platform
#   platform    nothing of ours above it; only platform/sdl/ includes SDL headers
#   resources   platform (the resource compiler writes the platform's resource table)
#   tools, tests, bench, fuzz   anything
# Sub-folders count as part of their top folder (level/render is level, sound/tracker is sound).
# A folder that has code and no rule here fails too, so that a new layer gets its rule when it is
# created. Prints each offending include and exits 1.
#
#   scripts/check_layers.sh [ROOT]   (ROOT defaults to the repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

layers="platform resources foundation display input sound level game tools tests bench fuzz"
allowed() {
    case "$1" in
        platform) echo "platform" ;;
        resources) echo "resources platform" ;;
        foundation) echo "foundation platform" ;;
        display) echo "display foundation platform" ;;
        input) echo "input display foundation platform" ;;
        sound) echo "sound display foundation platform" ;;
        level) echo "level foundation platform" ;;
        game) echo "game level sound input display foundation platform" ;;
        tools | tests | bench | fuzz) echo "*" ;;
        *) return 1 ;;
    esac
}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list_files() { git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.inc'; }
else
    list_files() { find . \( -path ./build -o -path ./run -o -path ./.git \) -prune -o -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inc' \) -print | sed 's|^\./||'; }
fi

mapfile -t files < <(list_files | grep / || true)
rules=""
for top in $layers; do
    rule=$(allowed "$top")
    rules+="$top=${rule// /,};"
done
status=0
for top in $(printf '%s\n' "${files[@]}" | cut -d/ -f1 | sort -u); do
    if ! allowed "$top" >/dev/null; then
        echo "layer check: folder $top/ has code and no rule in scripts/check_layers.sh" >&2
        status=1
    fi
done

# Every include of ours (#include "folder/...") and every SDL header, checked against the rules.
if [ "${#files[@]}" -gt 0 ]; then
    grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' -- "${files[@]}" | awk -v rules="$rules" '
        BEGIN {
            n = split(rules, r, ";")
            for (i = 1; i <= n; i++) if (r[i] != "") { split(r[i], kv, "="); allow[kv[1]] = kv[2] }
            bad = 0
        }
        {
            file = $0; sub(/:.*/, "", file)
            rest = substr($0, length(file) + 2)
            line = rest; sub(/:.*/, "", line)
            text = substr(rest, length(line) + 2); sub(/^[ \t]+/, "", text)
            top = file; sub(/\/.*/, "", top)
            if (!(top in allow)) next
            if (text ~ /^#[ \t]*include[ \t]*[<"]SDL/ && file !~ /^platform\/sdl\//) {
                printf "layer check: %s:%s: %s  (only platform/sdl/ includes SDL)\n", file, line, text > "/dev/stderr"
                bad = 1
                next
            }
            if (text !~ /^#[ \t]*include[ \t]*"[^"\/]+\//) next
            target = text; sub(/^#[ \t]*include[ \t]*"/, "", target); sub(/\/.*/, "", target)
            if (!(target in allow) || allow[top] == "*") next
            if (index("," allow[top] ",", "," target ",") == 0) {
                list = allow[top]; gsub(/,/, ", ", list)
                printf "layer check: %s:%s: %s  (%s may include: %s)\n", file, line, text, top, list > "/dev/stderr"
                bad = 1
            }
        }
        END { exit bad }' || status=1
fi

if [ "$status" -eq 0 ]; then echo "layer check: every include follows the layers"; fi
exit $status

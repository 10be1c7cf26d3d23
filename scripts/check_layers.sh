#!/usr/bin/env bash
# Checks that each folder includes only the folders below it:
#   game           everything below it, in three layers:
#     game/shell     the front end and the simulation
#     game/front     the simulation
#     game/sim       neither the front end nor the shell
#   level          foundation, platform (never display, sound or input)
#   sound          display, foundation, platform (never level or input), in three layers:
#     sound/module   the tracker and the MP3 decoder
#     sound/tracker  neither the module nor the MP3 decoder
#     sound/mp3      neither the module nor the tracker
#   input          display, foundation, platform (never level or sound)
#   display        foundation, platform (display/picture counts as display)
#   foundation     platform
#   platform       nothing of ours above it; only platform/sdl/ includes SDL headers
#   resources      platform (the resource compiler writes the platform's resource table)
#   tools, tests, bench, fuzz   anything
# A rule names a folder, top or sub-folder; a file follows the rule of the nearest folder above it
# that has one (level/render follows level, sound/tracker follows its own). A folder named in a
# rule's list stands for everything under it, except inside that folder itself: there each
# sub-folder with a rule is a layer of its own, so game may include sound/tracker, while
# sound/tracker may include sound/mp3 only when its rule names sound/mp3. A folder that has code and
# no rule fails too, so that a new layer gets its rule when it is created. Prints each offending
# include and exits 1.
#
#   scripts/check_layers.sh [ROOT]   (ROOT defaults to the repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# folder: the folders it may include (its own always among them); "*" = anything.
rules="
platform: platform
resources: resources platform
foundation: foundation platform
display: display foundation platform
input: input display foundation platform
sound: sound display foundation platform
sound/module: sound/module sound/tracker sound/mp3 display foundation platform
sound/tracker: sound/tracker display foundation platform
sound/mp3: sound/mp3 display foundation platform
level: level foundation platform
game: game level sound input display foundation platform
game/sim: game/sim level sound input display foundation platform
game/front: game/front game/sim level sound input display foundation platform
game/shell: game/shell game/front game/sim level sound input display foundation platform
tools: *
tests: *
bench: *
fuzz: *
"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list_files() { git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.inc'; }
else
    list_files() { find . \( -path ./build -o -path ./run -o -path ./.git \) -prune -o -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inc' \) -print | sed 's|^\./||'; }
fi

mapfile -t files < <(list_files | grep / || true)
[ "${#files[@]}" -gt 0 ] || { echo "layer check: every include follows the layers"; exit 0; }

# Every file is listed once as "=FILE" (to find folders without a rule), then every include of
# ours (#include "folder/...") and every SDL header is checked against the rules.
{
    printf '=%s\n' "${files[@]}"
    grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' -- "${files[@]}" || true
} | awk -v rules="$rules" '
    # The folder of the nearest rule above path (a file or a folder), or "" when none.
    function layer_of(path,    p) {
        p = path
        while (p != "") {
            if (p in allow) return p
            if (p !~ /\//) return ""
            sub(/\/[^\/]*$/, "", p)
        }
        return ""
    }
    # Whether list entry e admits layer t for a file of layer f.
    function admits(e, t, f) {
        if (t == e) return 1
        if (index(t, e "/") != 1) return 0
        return !(f == e || index(f, e "/") == 1)
    }
    BEGIN {
        n = split(rules, lines, "\n")
        for (i = 1; i <= n; i++) {
            if (lines[i] == "") continue
            k = lines[i]; sub(/:.*/, "", k)
            v = lines[i]; sub(/^[^:]*:[ \t]*/, "", v)
            allow[k] = v
        }
        status = 0
    }
    /^=/ {
        file = substr($0, 2)
        if (layer_of(file) == "") {
            top = file; sub(/\/.*/, "", top)
            if (!(top in reported)) {
                printf "layer check: folder %s/ has code and no rule in scripts/check_layers.sh\n", top > "/dev/stderr"
                reported[top] = 1
            }
            status = 1
        }
        next
    }
    {
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2)
        line = rest; sub(/:.*/, "", line)
        text = substr(rest, length(line) + 2); sub(/^[ \t]+/, "", text)
        f = layer_of(file)
        if (f == "") next
        if (text ~ /^#[ \t]*include[ \t]*[<"]SDL/ && file !~ /^platform\/sdl\//) {
            printf "layer check: %s:%s: %s  (only platform/sdl/ includes SDL)\n", file, line, text > "/dev/stderr"
            status = 1
            next
        }
        if (allow[f] == "*" || text !~ /^#[ \t]*include[ \t]*"[^"\/]+\//) next
        target = text; sub(/^#[ \t]*include[ \t]*"/, "", target); sub(/".*/, "", target)
        t = layer_of(target)
        if (t == "") next
        m = split(allow[f], list, " ")
        for (i = 1; i <= m; i++) if (admits(list[i], t, f)) next
        shown = allow[f]; gsub(/ /, ", ", shown)
        printf "layer check: %s:%s: %s  (%s may include: %s)\n", file, line, text, f, shown > "/dev/stderr"
        status = 1
    }
    END { exit status }' || { exit 1; }

echo "layer check: every include follows the layers"

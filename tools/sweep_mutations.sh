#!/usr/bin/env bash
# Whether the fault sweep's CI share catches the faults it is meant to catch: each fault below is planted, one at a
# time, in a scratch copy of the tree (never in the tree itself), the copy is built, and the CI share of the roads
# the fault lies on runs. A fault is caught when a point fails, or the sound road fails, that does not fail in the
# copy without a planted fault. One line per fault ends in "caught" or "missed"; the exit status is 1 when one is
# missed, 2 when a fault could not be planted or the copy not built. Not part of CI: it builds once per fault.
#   tools/sweep_mutations.sh [FAULT...]     faults by letter (all by default)
# The copy lies in build/mutations (inside the compiler cache's base folder, so its first build is mostly hits).
# SWEEP_MUTATIONS_CORES (0-9) and SWEEP_MUTATIONS_JOBS (4) bound its builds and runs.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch="$root/build/mutations/tree"
logs="$root/build/mutations/logs"
jobs="${SWEEP_MUTATIONS_JOBS:-4}"
cores="${SWEEP_MUTATIONS_CORES:-0-9}"

# letter|roads|file|what|python expression that turns the file's text into the planted one
faults=(
"a|LauncherUpdate|util/pending_list.cpp|a pending list deleted before its apply loop, written only after it|\
text.replace('    if (!ReadJsonStringList(listPath, listed)) return {};\n', \
'    if (!ReadJsonStringList(listPath, listed)) return {};\n    (void)WritePendingList(listPath, {});\n', 1)"
"b|GameUpdate|update/apply_update_state.cpp|the game map promoted before the files are moved into place|\
text.replace('    for (const auto& [name, entry] : data.versionMaps[road_.updateKey]) {\n        // The launcher\\x27s own', \
'    (void)PromoteTmpMapFile(JoinPath(gamePath, \"tmp_version_map.txt\"), JoinPath(gamePath, \"version_map.txt\"));\n' \
'    for (const auto& [name, entry] : data.versionMaps[road_.updateKey]) {\n        // The launcher\\x27s own', 1)"
"c|GameUpdate LauncherExe|download/chunk_writer.cpp|a failed write of a file's bytes ignored|\
text.replace('            stream.error = written < 0 ? errno : ENOSPC;\n            return;\n', \
'            stream.written = at + static_cast<int64_t>(left);\n            break;\n', 1)"
"d|GameUpdate|platform/posix/atomic_file.cpp|no flush before a map's rename|\
text.replace('    if (result.Ok() && options.durability != Durability::None) {', \
'    if (result.Ok() && options.durability != Durability::None && target.find(\"version_map.txt\") == std::string::npos) {', 1)"
"e|GameUpdate|update/apply_update_state.cpp|a file listed as applied before its copy is made|\
text.replace('        if (name == kUnityResources && !CopyFileOver(', \
'        AddOnce(applied.fileList, name);\n        if (name == kUnityResources && !CopyFileOver(', 1)\
.replace('            std::erase(applied.fileList, name);\n', '', 1)"
"f|GameUpdate|download/file_downloads.cpp|the resume record deleted and the file's bytes never made durable|\
text.replace('        if (!message.empty()) code = -2;\n        flusher.Flush(task->localPath);\n', \
'        if (!message.empty()) code = -2;\n', 1)"
)

chosen=("$@")
picked() {
    [[ ${#chosen[@]} -eq 0 ]] && return 0
    local letter
    for letter in "${chosen[@]}"; do [[ $letter == "$1" ]] && return 0; done
    return 1
}

copy_tree() {
    rm -rf "$scratch"
    mkdir -p "$scratch" "$logs"
    (cd "$root" && tar --exclude=./build --exclude=./demo-run --exclude=./.git -cf - .) | tar -xf - -C "$scratch"
}

build() {
    (cd "$scratch" && taskset -c "$cores" cmake --build --preset asan -j "$jobs" \
        --target test_sweep launcher window_message fault_shim game_stub status_layout_probe) > "$logs/build.txt" 2>&1
}

# The CI share of the roads; prints the lines that tell a failure: failing points and a sound road that failed.
# A point that failed only because a run never reached it tells nothing of the planted fault.
sweep_failures() {
    local log="$1"
    shift
    FAULT_SWEEP_FULL=0 taskset -c "$cores" "$scratch/tools/fault_sweep.sh" "$@" > "$log" 2>&1
    awk '/^\[sweep\]/ { if (told) print head; head = ""; told = 0 }
         /^\[sweep\] .*: FAILED$/ { head = $0 }
         /^    / && head != "" && !/the point was never met/ { told = 1 }
         END { if (told) print head }' "$log" | sort -u
}

plant() {
    local file="$1" expression="$2"
    python3 - "$scratch/$file" "$expression" <<'EOF'
import sys
path, expression = sys.argv[1], sys.argv[2]
text = open(path).read()
planted = eval(expression, {"text": text})
if planted == text:
    sys.exit(1)
open(path, "w").write(planted)
EOF
}

source "$root/../ccache_env.sh" 2>/dev/null || true
start=$(date +%s)
copy_tree
(cd "$scratch" && cmake --preset asan > "$logs/configure.txt" 2>&1) || { echo "sweep_mutations: the copy does not configure"; exit 2; }
build || { echo "sweep_mutations: the copy does not build (see $logs/build.txt)"; exit 2; }

# Every baseline runs on the copy as built without a planted fault, before any fault is planted.
declare -A baseline
for entry in "${faults[@]}"; do
    IFS='|' read -r letter roads file what expression <<< "$entry"
    picked "$letter" || continue
    if [[ -z ${baseline[$roads]+set} ]]; then
        baseline[$roads]=$(sweep_failures "$logs/baseline_${roads// /_}.txt" $roads)
    fi
done

status=0
for entry in "${faults[@]}"; do
    IFS='|' read -r letter roads file what expression <<< "$entry"
    picked "$letter" || continue
    cp "$root/$file" "$scratch/$file"
    if ! plant "$file" "$expression"; then
        echo "($letter) $what: could not be planted"
        status=2
        continue
    fi
    if ! build; then
        echo "($letter) $what: does not build"
        cp "$root/$file" "$scratch/$file"
        status=2
        continue
    fi
    found=$(comm -13 <(printf '%s\n' "${baseline[$roads]}") <(sweep_failures "$logs/fault_$letter.txt" $roads) | sed '/^$/d')
    cp "$root/$file" "$scratch/$file"
    if [[ -n $found ]]; then
        echo "($letter) $what [$roads, $(wc -l <<< "$found") new failing points, $logs/fault_$letter.txt]: caught"
    else
        echo "($letter) $what [$roads]: missed"
        [[ $status -eq 0 ]] && status=1
    fi
done
build > /dev/null 2>&1
echo "sweep_mutations: $(( $(date +%s) - start )) s"
exit $status

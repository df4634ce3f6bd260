#!/usr/bin/env bash
# Holds scripts/packages true against a configured build: for every package
# configuration the configure found under a system prefix (each *_DIR cache
# entry), every pkg-config module it found and each named cache entry, the
# Debian package that owns it must be on the list. A machine that happens to
# have a package installed hides a gap that a fresh one stops on, so the
# owner is asked of dpkg.
#
#   package_list_test.sh CMakeCache.txt scripts/packages [--entry NAME]... [--without PACKAGE]
#
# --entry adds a cache entry holding a file the build found by itself (a
# library); --without checks the list as if PACKAGE were not on it (the test
# of this test). Exits 77 (skipped) where dpkg is not there.
set -euo pipefail
cache=$1
list=$2
shift 2
without=
entries=()
while [ $# -gt 0 ]; do
    case $1 in
        --without) without=${2:?--without needs a package name}; shift 2 ;;
        --entry) entries+=("${2:?--entry needs a cache entry name}"); shift 2 ;;
        *) echo "Unknown argument '$1'." >&2; exit 2 ;;
    esac
done

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "dpkg is not on this machine; the package list is not checked here."
    exit 77
fi
[ -r "$cache" ] || { echo "The CMake cache $cache cannot be read." >&2; exit 1; }
[ -r "$list" ] || { echo "The package list $list cannot be read." >&2; exit 1; }

declare -A listed=()
while read -r name; do
    [ -n "$name" ] && [ "$name" != "$without" ] && listed[$name]=1
done < <(sed -e 's/#.*//' "$list" | tr -s ' \t' '\n')

system_path() {
    case $1 in
        /usr/local/*) return 1 ;;
        /usr/* | /lib/* | /lib64/* | /opt/*) return 0 ;;
        *) return 1 ;;
    esac
}

# What the configure found: "what<TAB>path" lines.
found=()

# Package configurations: NAME_DIR=<folder>. The configuration file names its
# owner; the folder itself may be shared by several packages.
while IFS= read -r line; do
    name=${line%%:*}
    value=${line#*=}
    system_path "$value" && [ -d "$value" ] || continue
    base=${name%_DIR}
    path=$value
    for candidate in "$value/${base}Config.cmake" "$value/${base,,}-config.cmake"; do
        [ -f "$candidate" ] && { path=$candidate; break; }
    done
    found+=("$name"$'\t'"$path")
done < <(grep -E '^[A-Za-z0-9_.+-]+_DIR:[A-Z]+=' "$cache" | grep -v '^CMAKE_')

# pkg-config modules: pkg_check_modules(PREFIX ...) leaves PREFIX_FOUND=1 and
# PREFIX_<module>_VERSION for each module it found.
pkgconfig=$(sed -n 's/^PKG_CONFIG_EXECUTABLE:FILEPATH=//p' "$cache")
while IFS= read -r prefix; do
    grep -qx "${prefix}_FOUND:INTERNAL=1" "$cache" || continue
    while IFS= read -r module; do
        [ -n "$module" ] || continue
        pcdir=$("${pkgconfig:-pkg-config}" --variable=pcfiledir "$module" 2>/dev/null) || continue
        found+=("pkg-config module $module"$'\t'"$pcdir/$module.pc")
    done < <(sed -n "s/^${prefix}_\\(.*\\)_VERSION:INTERNAL=..*/\\1/p" "$cache")
done < <(sed -n 's/^__pkg_config_checked_\(.*\):INTERNAL=1$/\1/p' "$cache")

# Files the build found by itself.
for name in "${entries[@]}"; do
    value=$(sed -n "s/^${name}:[A-Z]*=//p" "$cache")
    system_path "$value" && [ -e "$value" ] || continue
    found+=("$name"$'\t'"$value")
done

# The owners of every path at once ("pkg1:arch, pkg2: /path" lines).
declare -A owners=()
paths=()
for f in "${found[@]}"; do paths+=("${f#*$'\t'}"); done
while IFS= read -r line; do
    case $line in "diversion by"* | "") continue ;; esac
    path=${line##*: }
    owners[$path]=$(tr ',' '\n' <<<"${line%: *}" | sed -e 's/^ *//' -e 's/:.*$//' | sort -u | tr '\n' ' ')
done < <(dpkg-query -S "${paths[@]}" 2>/dev/null || true)

failures=()
for f in "${found[@]}"; do
    what=${f%%$'\t'*}
    path=${f#*$'\t'}
    if [ -z "${owners[$path]:-}" ]; then
        failures+=("No Debian package owns $path ($what); install it from a package and add that package to $list.")
        continue
    fi
    ok=
    for p in ${owners[$path]}; do [ -n "${listed[$p]:-}" ] && ok=1; done
    if [ -z "$ok" ]; then
        owned_by=$(sed -e 's/ $//' -e 's/ / or /g' <<<"${owners[$path]}")
        failures+=("$list lacks $owned_by, which owns $path ($what).")
    fi
done

if [ ${#failures[@]} -gt 0 ]; then
    printf '%s\n' "${failures[@]}"
    echo "A fresh machine would stop at the configure: add the missing packages to $list."
    exit 1
fi
echo "Each of the ${#found[@]} package configurations and files that the configure found is owned by a package on $list."

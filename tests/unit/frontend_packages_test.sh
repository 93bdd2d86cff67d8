#!/usr/bin/env bash
# Runs the build's package check (cmake/frontend_packages.cmake) as the build runs it, on a small
# front end of its own in a temporary folder, with a stand-in npm that writes down each call and
# fails, as `npm ci` does without the registry. Each case changes the front end as a checkout, a
# tarball or an install elsewhere would, and says whether npm ci must run.
#
#   frontend_packages_test.sh <cmake> <frontend_packages.cmake>
set -euo pipefail
cmake=$1
script=$2

work=$(mktemp -d /tmp/pavlune-frontend-packages.XXXXXX)
trap 'rm -rf "$work"' EXIT
frontend=$work/frontend
stamp=$work/build/frontend-packages.stamp

cat >"$work/npm" <<'NPM'
#!/usr/bin/env bash
echo "$*" >>"$NPM_CALLS"
[[ -n ${NPM_INSTALLS:-} ]] || { echo "npm: the registry is out of reach" >&2; exit 1; }
rm -rf node_modules && cp -r "$NPM_INSTALLS" node_modules
NPM
chmod +x "$work/npm"
export NPM_CALLS=$work/npm-calls

package() { # <node_modules folder> <package path> <version>
  mkdir -p "$1/$2"
  echo "{\"name\": \"${2##*/}\", \"version\": \"$3\"}" >"$1/$2/package.json"
}

# A lock of a bundler with a package of its own inside, a scoped plugin and the plugin's native part
# for another machine, which npm leaves out here; node_modules holds what npm ci would have put there.
new_frontend() {
  rm -rf "$frontend" "$work/build" "$NPM_CALLS"
  mkdir -p "$frontend" "$work/build"
  cat >"$frontend/package-lock.json" <<'LOCK'
{
  "name": "fixture",
  "version": "1.0.0",
  "lockfileVersion": 3,
  "requires": true,
  "packages": {
    "": { "name": "fixture", "version": "1.0.0", "devDependencies": { "bundler": "^2.1.0", "@kit/plugin": "^1.2.0" } },
    "node_modules/bundler": { "version": "2.1.0", "integrity": "sha512-Ym", "dev": true },
    "node_modules/bundler/node_modules/helper": { "version": "1.0.0", "integrity": "sha512-aA", "dev": true },
    "node_modules/@kit/plugin": { "version": "1.2.3", "integrity": "sha512-cA", "dev": true },
    "node_modules/@kit/native-freebsd-arm64": { "version": "1.2.3", "dev": true, "optional": true, "os": ["freebsd"], "cpu": ["arm64"] }
  }
}
LOCK
  local modules=$frontend/node_modules
  package "$modules" bundler 2.1.0
  package "$modules" bundler/node_modules/helper 1.0.0
  package "$modules" @kit/plugin 1.2.3
  mkdir "$modules/.bin"
  # Installed after the lock was written, the one state in which npm's times agree that it is current.
  echo '{}' >"$modules/.package-lock.json"
  touch -d '2020-01-01' "$frontend/package-lock.json"
}

# Prints the script's output; fails as the script fails, or when it hangs, which then fails one case
# and not the whole test at its time-out.
check_packages() {
  (cd "$work/build" && timeout 60 "$cmake" -DFRONTEND_DIR="$frontend" -DNPM="$work/npm" -DSTAMP="$stamp" -P "$script" 2>&1)
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# <case> <whether npm ci runs: ci or none> <the change, run in the front-end folder>; leaves the
# check's output in `output`.
install_case() {
  local name=$1 expected=$2
  shift 2
  new_frontend
  (cd "$frontend" && "$@")
  local before status=0
  before=$(cd "$frontend" && find . | sort)
  output=$(check_packages) || status=$?
  local calls
  calls=$(cat "$NPM_CALLS" 2>/dev/null || true)
  if [[ $expected == none ]]; then
    [[ -z $calls && $status == 0 ]] || fail "$name: npm ran ('$calls') or the check failed ($status): $output"
  else
    if [[ $calls != "ci "* ]]; then
      fail "$name: npm ci did not run ('$calls')"
    elif [[ $status == 0 || $output != *"npm ci failed"*"registry"* ]]; then
      fail "$name: a failed npm ci did not fail the check with its reason ($status): $output"
    fi
  fi
  [[ $(cd "$frontend" && find . | sort) == "$before" ]] || fail "$name: the check left files in the front end"
}

set_version() { # <package.json or package-lock.json> <from> <to>
  sed -i "s/\"version\": \"$2\"/\"version\": \"$3\"/" "$1"
}
lock_plugin_at() { # <package-lock.json> <version>
  sed -i "s/\"version\": \"1.2.3\", \"integrity\"/\"version\": \"$2\", \"integrity\"/" "$1"
}

install_case "packages as locked"                   none true
install_case "the lock touched"                     none touch package-lock.json
install_case "the lock as old as npm's hidden lock" none touch -r node_modules/.package-lock.json package-lock.json
install_case "npm's hidden lock missing"            none rm node_modules/.package-lock.json
install_case "a lock change that keeps every version" none sed -i 's/sha512-cA/sha512-cB/; 0,/"version": "1.0.0"/s//"version": "1.0.1"/' package-lock.json
install_case "the lock moves a package on"          ci   lock_plugin_at package-lock.json 1.3.0
install_case "a nested package at another version"  ci   set_version node_modules/bundler/node_modules/helper/package.json 1.0.0 0.9.0
install_case "a package missing"                    ci   rm -r node_modules/@kit/plugin
install_case "no node_modules"                      ci   rm -r node_modules
install_case "a package the lock does not name"     ci   package node_modules leftover 1.0.0
# npm moves a package aside under a hidden name while it installs, at the top level or in a scope.
install_case "a hidden folder inside a scope"       none mkdir node_modules/@kit/.plugin-Xy12ab

# A damaged entry is a mismatch like any other, named in the one line that says why npm ci runs.
# <case> <what that line says, or starts with> <the change, run in the front-end folder>
damaged_case() {
  local name=$1 reason=$2
  shift 2
  install_case "$name" ci "$@"
  local line
  line=$(grep -F -- "-- Installing the front end's npm packages" <<<"$output" || true)
  [[ $line == "-- Installing the front end's npm packages from package-lock.json: $reason"* ]] ||
    fail "$name: no line says '$reason': $output"
}
manifest_holds() { # <package folder> <text>
  printf '%s' "$2" >"$1/package.json"
}
manifest_replaced_by() { # <package folder> <command and arguments before the package.json's path>
  local folder=$1
  shift
  rm "$folder/package.json"
  "$@" "$folder/package.json"
}
plugin=node_modules/@kit/plugin
damaged_case "a package.json that holds null"        "$plugin/package.json holds no JSON object" manifest_holds "$plugin" null
damaged_case "a package.json that holds a string"    "$plugin/package.json holds no JSON object" manifest_holds "$plugin" '"1.2.3"'
damaged_case "a package.json that holds an array"    "$plugin/package.json holds no JSON object" manifest_holds "$plugin" '[{"version": "1.2.3"}]'
damaged_case "a package.json cut short"              "$plugin/package.json is not JSON" manifest_holds "$plugin" '{"version": "1.2'
damaged_case "a package.json that is a folder"       "$plugin/package.json is not a file" manifest_replaced_by "$plugin" mkdir
damaged_case "a package.json that is a FIFO"         "$plugin/package.json is not a file" manifest_replaced_by "$plugin" mkfifo
# No permission keeps root from reading; this file fails at its first read for anyone.
damaged_case "a package.json that cannot be read"    "$plugin/package.json cannot be read: input/output error" manifest_replaced_by "$plugin" ln -s /proc/self/mem
damaged_case "a locked package that links to itself" "node_modules/bundler/package.json cannot be read: its symbolic links go round in a loop" eval 'rm -r node_modules/bundler && ln -s bundler node_modules/bundler'
damaged_case "a scope that links to itself"          "node_modules/@loop cannot be read: its symbolic links go round in a loop" ln -s @loop node_modules/@loop
damaged_case "a scope that links to nothing"         "node_modules/@gone cannot be read: it is a link to nothing, or it went away" ln -s nowhere node_modules/@gone
damaged_case "a scope that is a file"                "node_modules/@kit.txt cannot be read: it is not a folder" touch node_modules/@kit.txt
damaged_case "a stray name with a line break"        'node_modules/left\x0aover is not in the lock' mkdir $'node_modules/left\nover'

# The pages are rebuilt when the stamp changes: after an install, or when the packages changed by
# other means, and never when they are the same.
long_ago=$(date -d '2020-01-01' +%s)
stamp_is_old() { [[ $(stat -c %Y "$stamp") == "$long_ago" ]]; }
stamped_frontend() {
  new_frontend
  check_packages >/dev/null || fail "the check failed on packages as locked"
  touch -d "@$long_ago" "$stamp"
}

stamped_frontend
touch "$frontend/package-lock.json"
rm "$frontend/node_modules/.package-lock.json"
check_packages >/dev/null || fail "the check failed on packages as locked, the lock touched"
stamp_is_old || fail "the stamp changed while the packages stayed the same"

stamped_frontend
set_version "$frontend/node_modules/bundler/package.json" 2.1.0 2.2.0
set_version "$frontend/package-lock.json" 2.1.0 2.2.0
check_packages >/dev/null || fail "the check failed on packages installed elsewhere"
stamp_is_old && fail "the stamp stayed after the packages changed elsewhere"

stamped_frontend
cp -r "$frontend/node_modules" "$work/installed"
set_version "$work/installed/@kit/plugin/package.json" 1.2.3 1.3.0
lock_plugin_at "$frontend/package-lock.json" 1.3.0
output=$(NPM_INSTALLS=$work/installed check_packages) || fail "an install that brings the locked packages failed: $output"
[[ $(cat "$NPM_CALLS") == "ci "* ]] || fail "npm ci did not run for a package the lock moved on"
stamp_is_old && fail "the stamp stayed after an install"

((failures == 0)) || exit 1
echo "all cases passed"

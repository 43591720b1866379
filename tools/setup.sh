# Shared set-up for run.sh and test.sh: install missing Debian packages, configure and build.
# Sourced, not run; expects to be sourced from the repository root.

# mb_missing_packages [GROUP...]: the listed packages not installed; those of a group (a word
# after the package's name) only when the group is named.
mb_missing_packages() {
  local pkg group missing=()
  while read -r pkg group; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    [[ -n "$group" && " $* " != *" $group "* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < tools/debian-packages.txt
  echo "${missing[@]:-}"
}

# mb_install_packages [GROUP...]: installs what mb_missing_packages names.
mb_install_packages() {
  local missing
  missing=$(mb_missing_packages "$@")
  [[ -z "$missing" ]] && return 0
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing missing packages: $missing"
    apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
  else
    echo "These Debian packages are missing. Install them, then run this script again:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    exit 1
  fi
}

mb_jobs() {
  nproc 2>/dev/null || echo 2
}

# mb_build PRESET [TARGET...]: configure once, then build incrementally.
mb_build() {
  local preset=$1; shift
  if [[ ! -f "build/$preset/build.ninja" ]]; then
    cmake --preset "$preset" >/dev/null
  fi
  if [[ $# -gt 0 ]]; then
    cmake --build --preset "$preset" -j "$(mb_jobs)" --target "$@"
  else
    cmake --build --preset "$preset" -j "$(mb_jobs)"
  fi
}

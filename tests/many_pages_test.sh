#!/bin/sh
# SPDX-License-Identifier: MIT
# The ways the README gives to run a watch list split over working
# directories, each tried on two directories, news and shop, whose pages
# change between two runs: the systemd template units as systemd-analyze
# reads them, and their command in the directory they name; the GNU parallel
# crontab line as the README writes it; the Kubernetes manifest as a YAML
# parser reads it (a CronJob per directory, each with Forbid and a
# schedule), and each job's command in the directory it mounts. A failed
# pagewatch run fails the unit and the job, and is told in parallel's mail.
# usage: many_pages_test.sh SOURCE_DIR BIN_DIR
set -u
src=$1 bin=$2
. "$(dirname "$0")/support/script_test.sh"
skipped=

# fresh: ~/pagewatch/news and ~/pagewatch/shop, each watching its page.html.
fresh() {
  rm -rf "$tmp/home"
  for d in news shop; do
    mkdir -p "$tmp/home/pagewatch/$d/results" "$tmp/home/pagewatch/$d/diff"
    printf 'page\ncat page.html\n' >"$tmp/home/pagewatch/$d/curlfile.txt"
    printf '<p>%s one</p>\n' "$d" >"$tmp/home/pagewatch/$d/page.html"
  done
}
change() {
  for d in news shop; do printf '<p>%s two</p>\n' "$d" >"$tmp/home/pagewatch/$d/page.html"; done
}
# The installed programs' directory, as the commands name it: the build's
# programs, or with failing, a pagewatch that fails as on a full disk
# (exit status 2, no report).
mkdir "$tmp/bin"
ln -s "$bin/pagewatch-changes" "$tmp/bin/pagewatch-changes"
installed() { ln -sf "$bin/pagewatch" "$tmp/bin/pagewatch"; }
failing() { rm -f "$tmp/bin/pagewatch" && printf '#!/bin/sh\nexit 2\n' >"$tmp/bin/pagewatch" && chmod +x "$tmp/bin/pagewatch"; }

# run DIR COMMAND: COMMAND through sh in DIR of the home, as cron runs a
# line, /usr/bin/ read as the programs' directory above; sets status and out
# (standard output and error).
run() {
  command=$(printf '%s' "$2" | sed "s|/usr/bin/|$tmp/bin/|g")
  (cd "$tmp/home/$1" && HOME=$tmp/home timeout 60 sh -c "$command" </dev/null >"$tmp/out" 2>&1)
  status=$?
  out=$(cat "$tmp/out")
}
# shows DIR...: the last run ended well and its output holds each DIR's change.
shows() {
  [ "$status" = 0 ] || fail "status $status: $out"
  for d in "$@"; do
    printf '%s\n' "$out" | grep -qF -- "+  $d two" || fail "no change of $d in: $out"
  done
}
# tried WHAT COMMAND DIR...: COMMAND, run in each DIR of ~/pagewatch, stores
# its page quietly, then shows its change, and fails on a failed run.
tried() {
  what=$1 command=$2
  shift 2
  fresh
  installed
  for d in "$@"; do
    run "pagewatch/$d" "$command"
    [ "$status" = 0 ] && [ -z "$out" ] || fail "$what, first run in $d: status $status: $out"
  done
  change
  for d in "$@"; do
    run "pagewatch/$d" "$command"
    shows "$d"
  done
  failing
  run "pagewatch/$1" "$command"
  [ "$status" != 0 ] || fail "$what: a failed pagewatch run ended well: $out"
}

# systemd: the template units as systemd reads them, then the service's
# command in its working directory.
unit=$src/contrib/pagewatch@.service
if command -v systemd-analyze >/dev/null; then
  mkdir "$tmp/units"
  cp "$unit" "$src/contrib/pagewatch@.timer" "$tmp/units/"
  verified=$(cd "$tmp/units" && systemd-analyze verify --man=no ./pagewatch@news.service ./pagewatch@news.timer 2>&1) ||
    fail "systemd-analyze verify: $verified"
  [ -z "$verified" ] || fail "systemd-analyze verify: $verified"
else
  skipped="$skipped systemd-analyze"
fi
[ "$(sed -n 's/^WorkingDirectory=//p' "$unit")" = "%h/pagewatch/%i" ] || fail "$unit: not the directory ~/pagewatch/DIR"
tried "pagewatch@.service" "$(sed -n 's/^ExecStart=//p' "$unit")" news shop

# GNU parallel: the README's crontab line, every directory's output whole
# under its name.
line=$(sed -n 's/^17 \* \* \* \* \(.*parallel .*\)/\1/p' "$src/README.md")
[ -n "$line" ] || fail "README.md has no crontab line with parallel"
if command -v parallel >/dev/null; then
  fresh
  installed
  run . "$line"
  [ "$status" = 0 ] && [ -z "$out" ] || fail "parallel, first run: status $status: $out"
  change
  run . "$line"
  shows news shop
  printf '%s\n' "$out" | grep -q "^news/	+  news two" || fail "the news lines are not told by name: $out"
  failing
  run . "$line"
  printf '%s\n' "$out" | grep -qF "news/	pagewatch ended with status 2" || fail "no word of news's failed run: $out"
else
  skipped="$skipped parallel"
fi

# Kubernetes: the manifest as a YAML parser reads it; each CronJob's subPath
# and its command, as one shell line, tried in that directory.
if /usr/bin/python3 -c 'import yaml' 2>/dev/null; then
  /usr/bin/python3 - "$src/contrib/pagewatch-cronjob.yaml" >"$tmp/jobs" <<'PY' || fail "pagewatch-cronjob.yaml: $(cat "$tmp/jobs")"
import shlex, sys, yaml

def need(ok, what):
    if not ok:
        print(what)
        sys.exit(1)

with open(sys.argv[1], encoding="utf-8") as f:
    docs = [d for d in yaml.safe_load_all(f) if d]
claims = {d["metadata"]["name"] for d in docs if d["kind"] == "PersistentVolumeClaim"}
jobs = [d for d in docs if d["kind"] == "CronJob"]
need(len(jobs) >= 2, "fewer than two CronJobs")
dirs, lines = set(), []
for job in jobs:
    name, cron = job["metadata"]["name"], job["spec"]
    need(cron.get("concurrencyPolicy") == "Forbid", name + ": concurrencyPolicy is not Forbid")
    need(len(str(cron.get("schedule", "")).split()) == 5, name + ": no schedule of five fields")
    pod = cron["jobTemplate"]["spec"]["template"]["spec"]
    (container,) = pod["containers"]
    (mount,) = container["volumeMounts"]
    volumes = {v["name"]: v for v in pod["volumes"]}
    need(volumes[mount["name"]]["persistentVolumeClaim"]["claimName"] in claims, name + ": no claim of the file")
    need(container.get("workingDir") == mount["mountPath"], name + ": the working directory is not the mount")
    need(mount["subPath"] not in dirs, name + ": a directory of another job")
    dirs.add(mount["subPath"])
    lines.append(mount["subPath"] + " " + shlex.join(container["command"]))
need(dirs == {"news", "shop"}, "the directories are not news and shop: " + str(dirs))
print("\n".join(lines))
PY
  while read -r dir command; do
    tried "the CronJob of $dir" "$command" "$dir"
  done <"$tmp/jobs"
else
  skipped="$skipped python3-yaml"
fi

[ -z "$skipped" ] || { echo "skipped, not installed:$skipped"; exit 77; }

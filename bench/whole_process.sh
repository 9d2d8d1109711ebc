#!/usr/bin/env bash
# Whole processes on a generated 10,000-post Hugo site, side by side with `hugo list all`:
# start-up, publish-due with one due draft, with a held-back draft, and the assistant
# server's first answers. Medians (hyperfine) and peak memory (GNU time).
#   bench/whole_process.sh BUILD_DIR [POSTS]
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
posts=${2:-10000}
quillary=$build/quillary
cd "$(dirname "$0")/.."

# Tools only the comparison needs; never part of the test setup.
need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v hugo >/dev/null || need+=(hugo)
command -v /usr/bin/time >/dev/null || need+=(time)
if ((${#need[@]})); then
  sudo=; [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
# No keyring and no desktop: what cron sees.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
site=$work/site

python3 - "$site" "$posts" <<'PY'
import os, sys
site, n = sys.argv[1], int(sys.argv[2])
posts = os.path.join(site, "content", "posts")
os.makedirs(posts)
os.makedirs(os.path.join(site, ".quillary"))
open(os.path.join(site, "hugo.toml"), "w").write('baseURL = "https://example.com/"\ntitle = "Generated"\n')
para = ("Static sites keep every post as a file. This paragraph stands in for the prose of a real post, "
        "with a [link](https://example.com/page) and some *emphasis* so the text looks like Markdown.\n\n")
for i in range(n):
    day = "2024-%02d-%02d" % (1 + i % 12, 1 + i % 28)
    head = ('+++\ntitle = "Post %d"\ndate = %s\ndraft = %s\ntags = ["notes", "web"]\n'
            'description = "A generated post about static sites, long enough to read well in search results."\n+++\n\n'
            % (i, day, "true" if i % 50 == 0 else "false"))
    body = "# Post %d\n\n" % i
    while len(body) < 3900:
        body += para
    open(os.path.join(posts, "post-%05d.md" % i), "w").write(head + body)
PY
due=$site/content/posts/post-00000.md
held=$site/content/posts/post-00050.md
cp "$due" "$work/due.md"
# The held-back draft still says TODO, which keeps it from being published.
sed -i 's/^# Post 50$/# Post 50\n\nTODO finish this/' "$held"
cp "$held" "$work/held.md"
plan_due='{"drafts": {"en/post-00000.md": {"stage": "review", "publish_at": "2020-01-01T09:00"}}}'
plan_held='{"drafts": {"en/post-00050.md": {"stage": "review", "publish_at": "2020-01-01T09:00"}}}'
printf '%s' '{"drafts": {}}' >"$site/.quillary/plan.json"

echo "site: $posts posts, $(du -sh --apparent-size "$site/content" | cut -f1) of Markdown"
echo "check: $("$quillary" publish-due "$site" 2>&1 | head -1) (nothing due)"
printf '%s' "$plan_due" >"$site/.quillary/plan.json"
echo "check: $("$quillary" publish-due "$site" 2>&1 | head -1)"
cp "$work/due.md" "$due"
printf '%s' "$plan_held" >"$site/.quillary/plan.json"
echo "check: $("$quillary" publish-due "$site" 2>&1 | head -1)"

# The assistant server: one request on stdin, the answer, then end of input.
mcp_input() {
  local call=$1
  printf '%s\n' '{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}'
  printf '%s\n' '{"jsonrpc":"2.0","method":"notifications/initialized"}'
  [ -n "$call" ] && printf '%s\n' "$call"
  return 0
}
tool() { printf '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"%s","arguments":%s}}' "$1" "$2"; }
mcp_input "" >"$work/init.jsonl"
mcp_input "$(tool list_posts "{\"project\":\"$site\",\"where\":\"all\"}")" >"$work/list.jsonl"
mcp_input "$(tool get_post "{\"project\":\"$site\",\"filename\":\"post-00123.md\",\"lang\":\"en\",\"where\":\"published\"}")" >"$work/get.jsonl"
mcp_input "$(tool project "{\"project\":\"$site\"}")" >"$work/project.jsonl"
echo "check: list_posts answers $("$quillary" mcp <"$work/list.jsonl" | tail -1 | head -c 160)"

peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
restore_due="cp '$work/due.md' '$due'; printf '%s' '$plan_due' > '$site/.quillary/plan.json'"
restore_held="cp '$work/held.md' '$held'; printf '%s' '$plan_held' > '$site/.quillary/plan.json'"
nothing="printf '%s' '{\"drafts\": {}}' > '$site/.quillary/plan.json'"

hyperfine -N --warmup 3 --style basic --export-markdown "$work/startup.md" \
  -n '/bin/true' '/bin/true' \
  -i -n 'quillary publish-due /missing-folder' "$quillary publish-due $work/missing-folder"
hyperfine --warmup 2 --style basic --export-markdown "$work/site.md" \
  -n 'hugo list all' --prepare true "hugo list all --source $site" \
  -n 'publish-due, nothing due' --prepare "$nothing" "$quillary publish-due $site" \
  -n 'publish-due, one due draft' --prepare "$restore_due" "$quillary publish-due $site" \
  -n 'publish-due, held back' --prepare "$restore_held" "$quillary publish-due $site || true"
hyperfine --warmup 2 --style basic --export-markdown "$work/mcp.md" \
  -n 'mcp initialize' "$quillary mcp < $work/init.jsonl" \
  -n 'mcp list_posts (all)' "$quillary mcp < $work/list.jsonl" \
  -n 'mcp get_post' "$quillary mcp < $work/get.jsonl" \
  -n 'mcp project' "$quillary mcp < $work/project.jsonl"

echo
echo "peak memory (KiB):"
echo "  /bin/true                             $(peak /bin/true)"
echo "  quillary publish-due /missing-folder  $(peak "$quillary" publish-due "$work/missing-folder")"
echo "  hugo list all                         $(peak hugo list all --source "$site")"
eval "$restore_due"
echo "  quillary publish-due, one due draft   $(peak "$quillary" publish-due "$site")"
echo "  quillary mcp list_posts               $(peak sh -c "'$quillary' mcp < '$work/list.jsonl'")"
echo "shared libraries loaded by publish-due: $(LD_DEBUG=libs "$quillary" publish-due "$work/missing-folder" 2>&1 | grep -c 'calling init:')"
cat "$work/startup.md" "$work/site.md" "$work/mcp.md"

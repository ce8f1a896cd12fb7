#!/usr/bin/env bash
# `zanto-pack verify` of an 8 MiB archive, whole process (start-up, dynamic
# linking, mount, checksum), against a small C program that reads the same
# file and runs zlib's crc32. Target: at most 1.2 times the floor.
#   bench/pack_verify.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=${1:?usage: pack_verify.sh BUILD_DIR [ROUNDS]}
rounds=${2:-200}
pack=$build/zanto-pack
floor=$build/bench/crc_floor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 64 members of 128 KiB of noise: 8 MiB.
mkdir "$work/members"
for i in $(seq -w 1 64); do
  head -c 131072 /dev/urandom > "$work/members/m$i.bmp"
done
"$pack" create "$work/zanto.res" "$work/members" > /dev/null
"$pack" verify "$work/zanto.res" > /dev/null
"$floor" "$work/zanto.res" > /dev/null

# Both alternately, so that the machine's state weighs on both alike.
pack_ns=0 floor_ns=0
for ((r = 0; r < rounds; r++)); do
  t0=$(date +%s%N); "$pack" verify "$work/zanto.res" > /dev/null
  t1=$(date +%s%N); "$floor" "$work/zanto.res" > /dev/null
  t2=$(date +%s%N)
  pack_ns=$((pack_ns + t1 - t0))
  floor_ns=$((floor_ns + t2 - t1))
done
echo "zanto-pack verify: $((pack_ns / rounds / 1000)) us a run"
echo "read + crc32:      $((floor_ns / rounds / 1000)) us a run"
awk -v a="$pack_ns" -v b="$floor_ns" 'BEGIN { printf "ratio: %.2f (target <= 1.2)\n", a / b }'

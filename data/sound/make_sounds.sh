#!/usr/bin/env bash
# Speaks one language's talking-clock words and draws the two prompt sounds, all as 16-bit PCM WAV.
#   make_sounds.sh <espeak-ng voice> <word list> <output folder>
# The word list holds "file=text" lines. The folder is built aside and moved into place whole.
set -euo pipefail
voice=$1 list=$2 out=${3%/}
mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$out.part.XXXXXX")
trap 'rm -rf "$work"' EXIT
format=(-b 16 -e signed-integer -c 1 -r 22050)
while IFS='=' read -r name text; do
    [[ -z $name || $name == \#* ]] && continue
    espeak-ng -v "$voice" -s 140 -w "$work/spoken.raw.wav" "$text"
    # Trimmed of espeak-ng's lead-in and tail so that the clock's words follow each other closely.
    sox "$work/spoken.raw.wav" "${format[@]}" "$work/$name" silence 1 0.01 0.2% reverse silence 1 0.01 0.2% reverse
done <"$list"
rm -f "$work/spoken.raw.wav"
# waiting.wav loops while a stream buffers: one soft blip a second.
sox -n "${format[@]}" "$work/waiting.wav" synth 0.12 sine 880 fade q 0.01 0.12 0.06 vol 0.35 pad 0 0.88
# error.wav plays once when a location fails: two falling tones.
sox -n "${format[@]}" "$work/error.wav" synth 0.18 sine 660 synth 0.18 sine 660 fade q 0.01 0.18 0.03 \
    vol 0.5 pad 0 0.04 : synth 0.3 sine 440 fade q 0.01 0.3 0.08 vol 0.5
rm -rf "$out"
mv "$work" "$out"
chmod 755 "$out"
trap - EXIT

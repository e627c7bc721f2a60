#!/bin/bash
# Draws where a frame's time goes on the FTDI chip model, from what bench/chip_model.sh printed:
# one stacked bar a configuration (the idle line before the break, the break, the mark after
# break and the frame's bytes, each the mean over the files given for it), against the line's
# limit for one frame of 22.68 ms (a break of 92 us, a mark of 12 us and 513 bytes of 44 us).
# Needs gnuplot (apt-get install gnuplot-nox).
#   bench/chip_model_plot.sh OUTPUT.svg "LABEL=FILE[,FILE...]"...
set -euo pipefail

output=${1:?usage: bench/chip_model_plot.sh OUTPUT.svg "LABEL=FILE[,FILE...]"...}
shift
[ $# -gt 0 ] || { echo "chip_model_plot: no configuration given" >&2; exit 2; }
command -v gnuplot >/dev/null || { echo "chip_model_plot: gnuplot is missing: apt-get install gnuplot-nox" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line a configuration: its label, then the four parts in ms.
for configuration in "$@"; do
    label=${configuration%%=*}
    IFS=, read -r -a files <<<"${configuration#*=}"
    awk -v label="$label" '
        /^idle line before the break / { idle += $6; ++runs }
        /^break / { brk += $2 }
        /^mark after break / { mab += $4 }
        /^the frame.s 513 bytes / { bytes += $5 }
        END {
            if (runs == 0) { print "chip_model_plot: no figures for " label > "/dev/stderr"; exit 1 }
            printf "\"%s\" %.3f %.3f %.3f %.3f\n", label, idle / runs / 1000, brk / runs / 1000, mab / runs / 1000, bytes / runs / 1000
        }' "${files[@]}" >>"$work/data"
done

bars=$(wc -l <"$work/data")
gnuplot <<EOF
set terminal svg size 900,480 dynamic font "sans,12" background "white"
set output "$output"
set title "A frame's time on the FTDI chip model, means over the runs"
set ylabel "ms"
set yrange [0:*]
set xrange [-0.5:$bars - 0.5]
set style data histograms
set style histogram rowstacked
set style fill solid 0.8 border -1
set boxwidth 0.6
set key below horizontal
set grid ytics
plot "$work/data" using 2:xtic(1) title "idle line before the break" lc rgb "#b0b0b0", \
     "" using 3 title "break" lc rgb "#d62728", \
     "" using 4 title "mark after break" lc rgb "#ff7f0e", \
     "" using 5 title "the frame's 513 bytes" lc rgb "#1f77b4", \
     22.676 with lines dt 2 lw 2 lc rgb "black" title "the line's limit, 22.68 ms"
EOF
echo "chip_model_plot: $output, $bars bars"

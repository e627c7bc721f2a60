#!/bin/bash
# check_guest_run judged, as for the chip model, on small runs made here, a key run of two frames,
# a counted run of four and a chosen run of two: the whole run passes, and a run with one fault of
# a byte or of a few microseconds, or with a frame at the chip not chosen, fails, naming it.
#   check_checker.sh CHECK_GUEST_RUN WORK_FOLDER
set -euo pipefail

checker=$1 work=$2

# Two whole frames of 128, stopped by a key after 2 breaks, as the guest sends them back, with the
# driver's waits as tty_call_times.so saw them and the figures its close traced.
whole_run() {
    rm -rf "$1"
    mkdir -p "$1"
    printf 'Number of devices: 1\nDevice 0: FT232R USB UART\nSet DMX channel values to: 128\n\rSending DMX frame #0 \rSending DMX frame #1 ' >"$1/output"
    echo 0 >"$1/status"
    echo 0 >"$1/model.status"
    : >"$1/model.err"
    echo "tty-calls breaks=2 break-held-min-us=97.0 mark-min-us=16.0" >"$1/tty-calls.txt"
    echo "libftd2xx: ttyUSB0: closed after 2 frames, 43.48 frames a second, from break to break 23.000 to 23.000 ms; breaks held 0.100 to 0.150 ms, marks after break 0.016 to 0.018 ms; 0 breaks a jiffy late" >"$1/trace"
    cat >"$1/report.txt" <<'REPORT'
chip FT232R
line-at-first-break rate=250000.00 bits=8 parity=0 stop=2 flow=0 rts=0 dtr=1
modem-change rts=1 dtr=1 breaks=2 bytes-since-break=128
faults frames-cut=0 bytes-cut=0 frames-with-bytes-under-break=0 bytes-under-break=0
cts low-ms=0.0 holding-ms=0.0 bytes-held=0
drain-polls count=2 min=1.0 mean=1.0 max=1.0
REPORT
    cat >"$1/summary.txt" <<'SUMMARY'
frame 1 break=176.0us mab=20.0us slots=512 start=00 values=80*512 break-to-break=23000.0us
frame 2 break=176.0us mab=20.0us slots=512 start=00 values=80*512 break-to-break=none
total frames=2 rejected=0 short-break=0 short-mab=0 data-in-break=0 cut=0
total slots min=512 max=512
total break min=176.0us mean=176.0us max=176.0us
total mab min=20.0us mean=20.0us max=20.0us
total break-to-break min=23000.0us mean=23000.0us max=23000.0us
SUMMARY
}

# Four frames of 8 slots behind start code 23, 20 a second, walking channels 3 and 4 for 0.1 s
# each with the value 128, breaks of at least 500 us: dmxtest stopped itself after them.
counted_options=(--walk=0.1 --rate=20 --channels=3-4 --break=500 --slots=8 --start-code=23)
whole_counted_run() {
    rm -rf "$1"
    mkdir -p "$1"
    printf 'Number of devices: 1\nDevice 0: FT232R USB UART\nSet DMX channel values to: 128\nWalking channels 3-4\n\rSending DMX frame #0, channel   3 lit,   -.- a second \rSending DMX frame #1, channel   3 lit,   -.- a second \rSending DMX frame #2, channel   4 lit,  20.0 a second \rSending DMX frame #3, channel   4 lit,  20.0 a second ' >"$1/output"
    echo 0 >"$1/status"
    echo 0 >"$1/model.status"
    : >"$1/model.err"
    cat >"$1/report.txt" <<'REPORT'
chip FT232R
line-at-first-break rate=250000.00 bits=8 parity=0 stop=2 flow=0 rts=0 dtr=1
modem-change rts=1 dtr=1 breaks=4 bytes-since-break=9
faults frames-cut=0 bytes-cut=0 frames-with-bytes-under-break=0 bytes-under-break=0
REPORT
    cat >"$1/summary.txt" <<'SUMMARY'
frame 1 break=612.0us mab=30.0us slots=8 start=17 values=00*2,80*1,00*5 break-to-break=50000.0us
frame 2 break=612.0us mab=30.0us slots=8 start=17 values=00*2,80*1,00*5 break-to-break=50000.0us
frame 3 break=612.0us mab=30.0us slots=8 start=17 values=00*3,80*1,00*4 break-to-break=50000.0us
frame 4 break=612.0us mab=30.0us slots=8 start=17 values=00*3,80*1,00*4 break-to-break=none
total frames=4 rejected=0 short-break=0 short-mab=0 data-in-break=0 cut=0
total slots min=8 max=8
total break min=612.0us mean=612.0us max=612.0us
total mab min=30.0us mean=30.0us max=30.0us
total break-to-break min=50000.0us mean=50000.0us max=50000.0us
SUMMARY
}

# The whole run's two frames of 128 at DMX00002, the second of two chips of one product string,
# which dmxtest --device=1 chose; none at the other, DMX00001.
whole_chosen_run() {
    whole_run "$1"
    printf 'Number of devices: 2\nDevice 0: FT232R USB UART, serial number DMX00001\nDevice 1: FT232R USB UART, serial number DMX00002\nSet DMX channel values to: 128\nFrames: stopping after 2\n\rSending DMX frame #0 \rSending DMX frame #1 ' >"$1/output"
    echo 0 >"$1/other-model.status"
    : >"$1/other-model.err"
    cat >"$1/other-report.txt" <<'REPORT'
chip FT232R
line-at-first-break none
requests reset=0 modem-control=0 flow-control=0 baud-rate=0 data=0 modem-status=0 latency-set=1 latency-get=1 eeprom=1 other=0
faults frames-cut=0 bytes-cut=0 frames-with-bytes-under-break=0 bytes-under-break=0
REPORT
    echo "total frames=0 rejected=0 short-break=0 short-mab=0 data-in-break=0 cut=0" >"$1/other-summary.txt"
}

failures=0
# Each case of the table on standard input, on a run that MAKER makes and the checker judges as
# CHIP MODE VALUE RUN FRAMES [OPTION...].
#   judge_cases MAKER CHIP MODE VALUE FRAMES [OPTION...]
# name | file changed | the change (sed) | what the checker must say, or nothing for a pass
judge_cases() {
    local maker=$1 name file change said run status printed
    shift
    while IFS='|' read -r name file change said; do
        run=$work/${name// /-}
        "$maker" "$run"
        [ -z "$change" ] || sed -i "$change" "$run/$file"
        status=0
        printed=$("$checker" "${@:1:3}" "$run" "${@:4}" 2>&1) || status=$?
        if [ -z "$said" ] && [ "$status" -ne 0 ]; then
            echo "check_checker: $name: the checker failed: $printed" >&2
            failures=$((failures + 1))
        elif [ -n "$said" ] && { [ "$status" -ne 1 ] || [[ "$printed" != *"$said"* ]]; }; then
            echo "check_checker: $name: status $status, and not \"$said\" in: $printed" >&2
            failures=$((failures + 1))
        fi
    done
}

judge_cases whole_run FT232R key 128 2 <<'CASES'
whole|report.txt|
one cut byte|report.txt|s/frames-cut=0 bytes-cut=0/frames-cut=1 bytes-cut=1/|the chip reports frames-cut=1
one byte under a break|report.txt|s/frames-with-bytes-under-break=0 bytes-under-break=0/frames-with-bytes-under-break=1 bytes-under-break=1/|the chip reports frames-with-bytes-under-break=1
a mark after break of 5 us|summary.txt|/^frame 2 /s/mab=20.0us/mab=5.0us/|frame 2 had a mark after break of 5.0us
a break of 91.9 us|summary.txt|/^frame 1 /s/break=176.0us/break=91.9us/|frame 1 had a break of 91.9us
a break the driver held 91.9 us|tty-calls.txt|s/break-held-min-us=97.0/break-held-min-us=91.9/|the driver held a break for 91.9 us
a mark the driver held 11.9 us|tty-calls.txt|s/mark-min-us=16.0/mark-min-us=11.9/|the driver held a mark after break for 11.9 us
the drain asking 1.5 times a frame|report.txt|s/drain-polls count=2 min=1.0 mean=1.0 max=1.0/drain-polls count=2 min=1.0 mean=1.5 max=2.0/|the drain asked the chip 1.5 times a frame on average, more than 1.4
no count of the drain's askings|report.txt|/^drain-polls /d|the model's report does not count the drain's askings
a driver that judged a break of 2 a jiffy late|trace|s/0 breaks a jiffy late/1 break a jiffy late/|the driver judged 1 of its 2 breaks a jiffy late, more than a third of them
a trace without the count of late breaks|trace|s/; 0 breaks a jiffy late//|the trace does not end with the close's figures of the run
a frame the driver's close did not count|trace|s/closed after 2 frames/closed after 3 frames/|the driver traced 3 frames, the chip saw 2
a frame one slot short|summary.txt|/^frame 2 /s/slots=512 start=00 values=80\*512/slots=511 start=00 values=80*511/|frame 2 is not whole
CASES
judge_cases whole_counted_run FT232R counted 128 4 "${counted_options[@]}" <<'CASES'
whole counted|report.txt|
a break of 499.9 us for 500|summary.txt|/^frame 3 /s/break=612.0us/break=499.9us/|frame 3 had a break of 499.9us
a mark after break of 11.9 us|summary.txt|/^frame 2 /s/mab=30.0us/mab=11.9us/|frame 2 had a mab of 11.9us
a frame one slot short|summary.txt|/^frame 4 /s/slots=8 start=17 values=00\*3,80\*1,00\*4/slots=7 start=17 values=00*3,80*1,00*3/|frame 4 has 7 slots
another start code|summary.txt|/^frame 1 /s/start=17/start=00/|behind start code 00, not 8 behind 17
two channels lit|summary.txt|/^frame 2 /s/values=00\*2,80\*1,00\*5/values=00*2,80*2,00*4/|frame 2 lights not one channel
the walk backwards|summary.txt|/^frame 4 /s/values=00\*3,80\*1,00\*4/values=00*2,80*1,00*5/|frame 4 lights channel 3, its progress message says 4
a progress message naming another channel|output|s/#1, channel   3/#1, channel   4/|frame 2 lights channel 3, its progress message says 4
a channel lit for 0.25 s|summary.txt|/^frame 1 /s/break-to-break=50000.0us/break-to-break=200000.0us/|channel 3 was lit for 250.000000 ms
a rate 1.1 % slow|summary.txt|/^total break-to-break/s/mean=50000.0us/mean=50550.0us/|not 20.000000 within 1 %
a period under DMX512's least|summary.txt|/^total break-to-break/s/min=50000.0us/min=1203.9us/|a period from break to break of 1203.900000 us at the chip, under DMX512's 1204.000000 us
a frame too many|output|s/second $/second \rSending DMX frame #4, channel   3 lit,  20.0 a second /|5 progress messages, not 4
CASES
judge_cases whole_chosen_run FT232R chosen 128 2 --device=1 <<'CASES'
whole chosen|report.txt|
a frame at the chip not chosen|other-summary.txt|1i frame 1 break=176.0us mab=20.0us slots=512 start=00 values=ff*512 break-to-break=none|the chip not chosen saw 1 frames, the first ff*512
the chip not chosen given a break|other-report.txt|s/line-at-first-break none/line-at-first-break rate=250000.00 bits=8 parity=0 stop=2 flow=0 rts=0 dtr=1/|the chip not chosen had a break
the other chip's model failing|other-model.status|s/0/1/|the other chip's model did not end with status 0
the tty of the chip not chosen opened|other-report.txt|s/baud-rate=0 data=0/baud-rate=1 data=1/|the chip not chosen was asked for a bit rate 1 times and a data format 1 times: its tty was opened
a list without serial numbers|output|s/, serial number DMX0000[12]//g|the output does not begin with the device list and the value
the two chips listed the other way round|output|s/DMX00001/DMX0000X/;s/DMX00002/DMX00001/;s/DMX0000X/DMX00002/|the output does not begin with the device list and the value
a frame missing at the chip chosen|summary.txt|/^frame 2 /d|1 breaks at the chip, not 2
CASES
[ "$failures" -eq 0 ] || exit 1
echo "check_checker: the whole run passed, and each run with one fault failed, naming it"

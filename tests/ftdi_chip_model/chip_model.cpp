// The FTDI chip model as a USB device of the machine it runs on (as root, with configfs mounted and
// dummy_hcd loaded): it plugs itself in, answers the host until it is told to stop (SIGTERM or
// SIGINT, after which it lets what is in its buffer leave) or unplugs itself, and then writes the
// receiver's summary of its line, its waveform and a report of what it was told.
//   ftdi_chip_model chip=CHIP summary=PATH report=PATH [vcd=PATH] [listed=N] [cts=on|low]
//                   [after=N then=unplug|key:TTY|live:TTY] [cts-off=MS at=BYTES] [serial=TEXT] [controller=N]
//   ftdi_chip_model describe=CHIP
// CHIP is a chip of chip_types.cpp; `describe` prints its row as key=value lines and exits.
// `serial` is its USB serial number (DMX00001 without it); `controller`, the USB device controller
// it plugs into, the Nth by name from 0, so that two models, each on its own, are two chips of one
// machine.
// `cts=low` holds the chip's CTS input off for the whole run (it is on otherwise): with RTS/CTS
// flow control the chip then sends nothing, and takes no more packets once its buffer is full.
// `then` acts once the Nth break has begun: `key:TTY` types a key at the terminal TTY once the
// frame's first packet has come, so that typing it (slow on an emulated serial port) holds up
// neither the answer to that break's request nor its end, which the driver times; `live:TTY` types
// a live run's keys there in the same way: Right once the Nth break has begun, Up once the
// (N+10)th has, and q once the (N+20)th has; `unplug` pulls
// the device out once it has taken 256 bytes of that frame, while they are leaving. With
// `cts-off`, CTS goes off for MS ms once the chip has taken BYTES bytes of frame N, and the key
// comes once frames_after_cts_off more breaks have begun after it is on again.
#include "driver/linux/posix_io.h"
#include "driver/virtual/receiver_summary.h"
#include "driver/virtual/waveform.h"
#include "tests/ftdi_chip_model/bulk_out.h"
#include "tests/ftdi_chip_model/chip.h"
#include "tests/ftdi_chip_model/gadget.h"
#include "tests/ftdi_chip_model/timing_report.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/usb/functionfs.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace ftdi_chip_model;

constexpr std::size_t unplug_after_bytes = 256;
constexpr unsigned frames_after_cts_off = 5;

// Real-time priorities: the bulk OUT reader above endpoint 0 and everything else.
constexpr int reader_priority = 60, chip_priority = 50;

LineTime now() { return model_now(); }

struct Options {
    const ChipType *chip = nullptr;
    std::string summary, report, vcd;
    unsigned listed = 100;
    unsigned after = 0;
    std::string then;
    bool cts_on = true;
    unsigned cts_off_ms = 0;
    std::size_t cts_off_at = 0;
    Socket socket;
};

bool read_options(int argc, char *argv[], Options &options) {
    std::map<std::string, std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::size_t equals = argument.find('=');
        if (equals == std::string::npos) return false;
        given[argument.substr(0, equals)] = argument.substr(equals + 1);
    }
    options.chip = chip_type_named(given["chip"]);
    options.summary = given["summary"];
    options.report = given["report"];
    options.vcd = given["vcd"];
    if (given.count("listed")) options.listed = static_cast<unsigned>(std::stoul(given["listed"]));
    if (given.count("after")) options.after = static_cast<unsigned>(std::stoul(given["after"]));
    options.then = given["then"];
    options.cts_on = given["cts"] != "low";
    if (given.count("cts-off")) options.cts_off_ms = static_cast<unsigned>(std::stoul(given["cts-off"]));
    if (given.count("at")) options.cts_off_at = std::stoul(given["at"]);
    if (given.count("serial")) options.socket.serial_number = given["serial"];
    if (given.count("controller")) options.socket.controller = static_cast<unsigned>(std::stoul(given["controller"]));
    const bool cts_off_known =
        given.count("cts-off") == given.count("at") && (options.cts_off_ms == 0 || options.then.rfind("key:", 0) == 0);
    const bool cts_known = given["cts"].empty() || given["cts"] == "on" || given["cts"] == "low";
    const bool then_known = options.then.empty() || options.then == "unplug" || options.then.rfind("key:", 0) == 0 ||
                            options.then.rfind("live:", 0) == 0;
    return options.chip && !options.summary.empty() && !options.report.empty() && cts_known && then_known &&
           cts_off_known && (options.then.empty() == (options.after == 0));
}

class Model {
public:
    Model(const Options &options, Endpoints endpoints) : options_(options), endpoints_(endpoints) {
        std::vector<std::unique_ptr<virtual_interface::LineWatcher>> watchers;
        auto timing = std::make_unique<TimingReport>();
        timing_ = timing.get();
        watchers.push_back(std::move(timing));
        watchers.push_back(std::make_unique<virtual_interface::ReceiverSummary>(options.summary, options.listed));
        if (!options.vcd.empty())
            watchers.push_back(std::make_unique<virtual_interface::Waveform>(options.vcd, options.listed));
        chip_ = std::make_unique<Chip>(*options.chip, options.cts_on, std::move(watchers));
        bulk_out_ = std::make_unique<BulkOut>(endpoints.bulk_out, *chip_);
    }

    void run() {
        std::thread([this] {
            const sched_param above_endpoint_0{reader_priority};
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &above_endpoint_0);
            bulk_out_->serve();
        }).detach();
        std::thread([this] { send_status(); }).detach();
        if (!options_.then.empty()) std::thread([this] { act(); }).detach();
        serve();
    }

    // Writes what was seen and ends the process; a second caller waits for that.
    [[noreturn]] void finish(LineTime end, bool drain) {
        finishing_.lock();
        const ChipFacts facts = chip_->finish(end, drain);
        write_report(options_.report, *options_.chip, facts, *timing_);
        std::fflush(nullptr);
        _exit(0);
    }

private:
    void serve() {
        while (answer_events()) {
        }
    }

    bool answer_events() {
        // A read of ep0 waits for the next event holding the function's lock, which the unbind of
        // an unplug takes too, so that the unplug would never end: the event is waited for outside it.
        pollfd control{endpoints_.control, POLLIN, 0};
        if (poll(&control, 1, -1) < 0) return errno == EINTR;
        usb_functionfs_event events[4];
        ssize_t got = read(endpoints_.control, events, sizeof events);
        // EIDRM: the host's next request came while the answer to the last was still being
        // taken, and FunctionFS took it for a cancel of the last; the next request waits.
        if (got < 0 && (errno == EINTR || errno == EIDRM || errno == EAGAIN)) return true;
        if (got < 0) {
            std::fprintf(stderr, "ftdi_chip_model: reading ep0: %s\n", std::strerror(errno));
            return false;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof events[0]; ++i) {
            if (events[i].type == FUNCTIONFS_ENABLE || events[i].type == FUNCTIONFS_DISABLE)
                bulk_out_->enable(events[i].type == FUNCTIONFS_ENABLE);
            if (events[i].type == FUNCTIONFS_SETUP) answer(events[i].u.setup, now());
        }
        return true;
    }

    // An IN request is answered with its data or stalled by reading; an OUT request without data
    // is acknowledged by reading nothing.
    void answer(const usb_ctrlrequest &setup, LineTime at) {
        ControlRequest request{setup.bRequestType, setup.bRequest, le16toh(setup.wValue), le16toh(setup.wIndex),
                               le16toh(setup.wLength)};
        const bool in = setup.bRequestType & USB_DIR_IN;
        std::vector<std::uint8_t> data(in ? 0 : request.length);
        if (!data.empty() && !check(read(endpoints_.control, data.data(), data.size()), request, "reading the data of"))
            return;
        const auto reply = (setup.bRequestType & 0x60) == USB_TYPE_VENDOR ? chip_->control(request, at) : std::nullopt;
        {
            std::lock_guard<std::mutex> held(finishing_);
            timing_->deciding.push_back(now() - at);
        }
        if (in && reply)
            check(write(endpoints_.control, reply->data(), std::min<std::size_t>(reply->size(), request.length)),
                  request, "answering");
        else if (in)
            check(read(endpoints_.control, nullptr, 0), request, "stalling");
        else if (request.length == 0 && reply)
            check(read(endpoints_.control, nullptr, 0), request, "acknowledging");
        else if (request.length == 0)
            check(write(endpoints_.control, nullptr, 0), request, "stalling");
    }

    // A stall is meant to fail; anything else failing is the model's fault and is told.
    static bool check(ssize_t result, const ControlRequest &request, const char *what) {
        if (result >= 0 || (errno == EL2HLT && std::strcmp(what, "stalling") == 0)) return true;
        std::fprintf(stderr, "ftdi_chip_model: %s request %02x/%02x: %s\n", what, request.request_type, request.request,
                     std::strerror(errno));
        return false;
    }

    // The status goes out each time the latency timer runs out, and the timer starts again once
    // the host has taken the packet: while the host does not read, the packet waits.
    void send_status() {
        for (LineTime sent_at = now();; sent_at = now()) {
            ftd2xx_linux::sleep_until(model_moment(sent_at + chip_->latency_period()));
            const auto status = chip_->status_packet(now());
            ssize_t sent = write(endpoints_.bulk_in, status.data(), status.size());
            if (sent < 0 && errno != EINTR && errno != EAGAIN && errno != ESHUTDOWN) return;
        }
    }

    void act() {
        if (options_.cts_off_ms > 0) {
            chip_->wait_for_progress(options_.after, options_.cts_off_at);
            const LineTime off = now();
            chip_->set_cts(false, off);
            ftd2xx_linux::sleep_until(model_moment(off + std::chrono::milliseconds(options_.cts_off_ms)));
            chip_->set_cts(true, now());
            chip_->wait_for_progress(chip_->breaks() + frames_after_cts_off, 1);
            type_key(options_.then.substr(4));
            return;
        }
        if (options_.then.rfind("live:", 0) == 0) {
            type_live_keys(options_.then.substr(5));
            return;
        }
        chip_->wait_for_progress(options_.after, options_.then == "unplug" ? unplug_after_bytes : 1);
        if (options_.then == "unplug") {
            const LineTime pulled = now();
            unplug(options_.socket);
            finish(pulled, false);
        }
        type_key(options_.then.substr(4));
    }

    // Right, Up and q, each once the frame of its break has begun to arrive.
    void type_live_keys(const std::string &terminal) {
        const std::pair<unsigned, const char *> keys[] = {{0, "\x1b[C"}, {10, "\x1b[A"}, {20, "q"}};
        for (const auto &[later, typed] : keys) {
            chip_->wait_for_progress(options_.after + later, 1);
            type_key(terminal, typed);
        }
    }

    static void type_key(const std::string &terminal, std::string_view typed = "q") {
        int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        bool done = fd >= 0;
        for (char key : typed) done = done && ioctl(fd, TIOCSTI, &key) == 0;
        if (!done) std::fprintf(stderr, "ftdi_chip_model: cannot type at %s\n", terminal.c_str());
        if (fd >= 0) close(fd);
    }

    const Options &options_;
    Endpoints endpoints_;
    std::unique_ptr<Chip> chip_;
    std::unique_ptr<BulkOut> bulk_out_;
    TimingReport *timing_ = nullptr;
    // Taken for good by the one that finishes; until then it also guards the decidings recorded.
    std::mutex finishing_;
};

sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

// Prints the row of the chip that `describe=NAME` names, for the guest's init.
int describe_chip(const std::string &name) {
    const ChipType *chip = chip_type_named(name);
    if (!chip) {
        std::fprintf(stderr, "ftdi_chip_model: no chip %s; the chips are %s\n", name.c_str(), chip_names(", ").c_str());
        return 2;
    }
    std::fputs(describe(*chip).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
    const std::string describing = "describe=";
    if (argc == 2 && std::string(argv[1]).rfind(describing, 0) == 0) return describe_chip(argv[1] + describing.size());
    Options options;
    if (!read_options(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: ftdi_chip_model chip=%s summary=PATH report=PATH [vcd=PATH] [listed=N] [cts=on|low] "
                     "[after=N then=unplug|key:TTY|live:TTY] [cts-off=MS at=BYTES] [serial=TEXT] [controller=N]\n",
                     chip_names("|").c_str());
        return 2;
    }
    // The chip keeps its own time: the default timer slack of 50 us would stretch every wake-up,
    // and the host's programs must not hold up its threads, which stand for hardware.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const sched_param hardware{chip_priority};
    if (sched_setscheduler(0, SCHED_FIFO, &hardware) != 0)
        std::fprintf(stderr, "ftdi_chip_model: cannot run in real time: %s\n", std::strerror(errno));
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Endpoints endpoints;
    std::string error;
    if (!make_gadget(*options.chip, options.socket, endpoints, error)) {
        std::fprintf(stderr, "ftdi_chip_model: %s\n", error.c_str());
        return 1;
    }
    Model model(options, endpoints);
    std::thread([&model, signals] {
        int signal_number = 0;
        sigwait(&signals, &signal_number);
        model.finish(now(), true);
    }).detach();
    if (!plug(options.socket, error)) {
        std::fprintf(stderr, "ftdi_chip_model: %s\n", error.c_str());
        return 1;
    }
    model.run();
    // Endpoint 0 has gone: wait for the stop.
    for (;;) pause();
}

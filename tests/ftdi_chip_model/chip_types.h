// The FTDI chips the chip model can be, one row each: every fact that tells one chip from another
// as the host sees it. The model, its checker, the guest's init and the runner all ask this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ftdi_chip_model {

struct ChipType {
    std::string name;  // as the tests and the model's chip= name it
    std::uint16_t vendor_id, product_id, bcd_device;
    std::string product;  // the USB product string, which our driver lists as the description
    double baud_clock;    // the clock the divisor divides, in Hz
    // A second clock that the index's bit 9 selects in place of the first; 0 when there is none.
    double fast_baud_clock;
    // The index bit that holds the third bit of the divisor's fraction code: bit 0, or bit 8 on
    // chips whose low index byte names the port.
    unsigned fraction_index_bit;
    std::size_t packet_size;      // of the bulk endpoints, at the chip's own speed
    std::size_t transmit_buffer;  // from USB to the UART
    bool high_speed;              // else full speed only
};

const std::vector<ChipType> &chip_types();
// Null when the table has no chip of that name.
const ChipType *chip_type_named(const std::string &name);
// The chips' names, with `between` between them: "FT232R|FT232H".
std::string chip_names(const std::string &between);
// The row as `key=value` lines, for the scripts that need a fact of it.
std::string describe(const ChipType &chip);

// The bit rate a set-baud-rate request selects, as the chip's baud generator makes it.
double bit_rate_of_divisor(const ChipType &chip, std::uint16_t value, std::uint16_t index);

}  // namespace ftdi_chip_model

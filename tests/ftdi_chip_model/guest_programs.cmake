# The programs that the chip model's guest runs beside dmxtest and its driver: built for this
# machine by the QEMU tests, and for an ARM guest by that architecture's build.
set(chip_model_dir ${CMAKE_CURRENT_LIST_DIR})

# The chips the model can be, one row each, for the model and for the host's checker.
add_library(ftdi_chip_types STATIC ${chip_model_dir}/chip_types.cpp)
target_include_directories(ftdi_chip_types PUBLIC ${CMAKE_SOURCE_DIR})
# The chip's requests and UART in time, apart from the USB gadget, so that a test on the host can
# drive it.
add_library(ftdi_chip STATIC ${chip_model_dir}/chip.cpp)
target_link_libraries(ftdi_chip PUBLIC ftdi_chip_types ftd2xx_virtual_line)

# The timing-faithful FTDI chip model: a USB gadget program for a Linux machine with dummy_hcd,
# run in the QEMU guest so that the kernel's own ftdi_sio, and our driver over it, drive it.
add_executable(ftdi_chip_model
  ${chip_model_dir}/chip_model.cpp
  ${chip_model_dir}/bulk_out.cpp
  ${chip_model_dir}/gadget.cpp
  ${chip_model_dir}/timing_report.cpp
)
target_link_libraries(ftdi_chip_model PRIVATE ftdi_chip)

# Types the key of a stalled run in the guest, once the driver's trace says the output stood still.
add_executable(key_when_printed ${chip_model_dir}/key_when_printed.cpp)
# Drives the model through usbfs as a careless driver would, for its fault detection to see.
add_executable(careless_driver ${chip_model_dir}/careless_driver.cpp)
# Calls each escape function of our libftd2xx.so, beside it in the guest, for the model to see.
add_executable(escape_lines ${chip_model_dir}/escape_lines.cpp)
target_link_libraries(escape_lines PRIVATE ftd2xx_import)
set_target_properties(escape_lines PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
target_link_options(escape_lines PRIVATE -Wl,--enable-new-dtags)
# Times the driver's waits around the break from inside dmxtest's calls to the tty, in the guest.
add_library(tty_call_times MODULE ${chip_model_dir}/tty_call_times.cpp)
set_target_properties(tty_call_times PROPERTIES PREFIX "")
target_link_libraries(tty_call_times PRIVATE ${CMAKE_DL_LIBS})
# Times control transfers from user space through the tty, for bench/chip_model.sh.
add_executable(control_timing ${chip_model_dir}/control_timing.cpp)

# What the guest's /opt/dmxtest holds besides dmxtest and libftd2xx.so: a program added above is
# added here too, and the QEMU tests put it in every guest.
set(chip_model_guest_programs ftdi_chip_model key_when_printed careless_driver control_timing escape_lines
  tty_call_times)

# What a Windows build's zip holds, one zip for each architecture, as the native build's `cpack`
# makes it: the program, its README and license with Windows line ends, and the virtual interface
# in a folder of its own, so that the vendor's FTD2XX.dll is the one found until it is moved.
string(REGEX MATCH "^[^-]+" architecture ${DMXTEST_MINGW_TRIPLET})
set(component windows_${architecture})
# Unpacked, the zip gives one folder, named as the zip.
set(folder dmxtest-${PROJECT_VERSION}-windows-${architecture})
set(text_dir ${PROJECT_BINARY_DIR}/for-zip)
configure_file(docs/README-windows.txt ${text_dir}/README-windows.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE ${text_dir}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS dmxtest RUNTIME DESTINATION ${folder} COMPONENT ${component})
install(TARGETS ftd2xx_virtual RUNTIME DESTINATION ${folder}/virtual COMPONENT ${component})
install(FILES ${text_dir}/README-windows.txt ${text_dir}/LICENSE.txt DESTINATION ${folder} COMPONENT ${component})

# Build settings: the only place where the servers and the report signing text
# are chosen. Release builds keep reserved example names that are never
# contacted; every build that runs on the development machines is configured
# with 127.0.0.1 by scripts/build.sh.
set(VEXARO_PACKAGE_HOST "dl.example.com" CACHE STRING
    "Package download server: host or host:port of the https:// package URL")
set(VEXARO_STATS_HOST "stats.example.com" CACHE STRING
    "Usage statistics server: host or host:port of the https:// report URL")
set(VEXARO_REPORT_SIGN_TEXT "Qm4tR8vKz2Lw6HyPa" CACHE STRING
    "Report signing text shared with the statistics server (17 ASCII characters)")
set(VEXARO_DNS_RETRY_LIST
    "8.8.8.8;114.114.114.114;101.198.198.198;223.5.5.5;180.76.76.76;101.226.4.6;123.125.81.6;101.226.4.6;101.226.4.6"
    CACHE STRING "DNS servers tried in order when the first download fails (nine entries)")
set(VEXARO_PACKAGE_PUBKEY "" CACHE STRING
    "Package signing key (ECDSA P-256, 128 hex digits X then Y); required unless VEXARO_PACKAGE_UNSIGNED")
option(VEXARO_PACKAGE_UNSIGNED
  "Build without a package signing key: the installer unpacks whatever package arrives" OFF)
set(VEXARO_VERSION "1.0.3.27" CACHE STRING "The installer's own file version (four numbers)")
option(VEXARO_SKIN_FROM_DISK
  "Skin development only: skin files missing from the embedded package are read from disk" OFF)
set(VEXARO_SIGN_CERT "" CACHE FILEPATH
    "Authenticode: the code-signing certificate (PEM or DER, with its chain); empty: unsigned")
set(VEXARO_SIGN_KEY "" CACHE FILEPATH "Authenticode: the certificate's private key (PEM or DER)")
set(VEXARO_SIGN_TIMESTAMP_URL "" CACHE STRING
    "Authenticode: RFC 3161 time-stamp server added to the signature (optional)")

string(LENGTH "${VEXARO_REPORT_SIGN_TEXT}" _sign_len)
if(NOT _sign_len EQUAL 17 OR NOT VEXARO_REPORT_SIGN_TEXT MATCHES "^[ -~]+$")
  message(FATAL_ERROR "VEXARO_REPORT_SIGN_TEXT must be 17 printable ASCII characters")
endif()
list(LENGTH VEXARO_DNS_RETRY_LIST _dns_count)
if(NOT _dns_count EQUAL 9)
  message(FATAL_ERROR "VEXARO_DNS_RETRY_LIST must hold nine addresses")
endif()
if(NOT VEXARO_PACKAGE_PUBKEY STREQUAL "" AND NOT VEXARO_PACKAGE_PUBKEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "VEXARO_PACKAGE_PUBKEY must be empty or 128 hexadecimal digits")
endif()
string(LENGTH "${VEXARO_PACKAGE_PUBKEY}" _pubkey_len)
if(NOT _pubkey_len EQUAL 0 AND NOT _pubkey_len EQUAL 128)
  message(FATAL_ERROR "VEXARO_PACKAGE_PUBKEY must be empty or 128 hexadecimal digits")
endif()
# Without a key the installer unpacks whatever arrives: only on explicit request.
if(_pubkey_len EQUAL 0 AND NOT VEXARO_PACKAGE_UNSIGNED)
  message(FATAL_ERROR "VEXARO_PACKAGE_PUBKEY is empty: set it to the vendor's package signing key "
    "(scripts/sign-package.py pubkey), or pass -DVEXARO_PACKAGE_UNSIGNED=ON to build an installer "
    "that does not check packages")
endif()
if(NOT VEXARO_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "VEXARO_VERSION must be four numbers")
endif()

set(VEXARO_DNS_RETRY_INIT "")
foreach(_addr IN LISTS VEXARO_DNS_RETRY_LIST)
  string(APPEND VEXARO_DNS_RETRY_INIT "\"${_addr}\", ")
endforeach()
string(REPLACE "." "," VEXARO_VERSION_COMMAS "${VEXARO_VERSION}")
if(VEXARO_SKIN_FROM_DISK)
  set(VX_SKIN_FILES_ON_DISK true)
else()
  set(VX_SKIN_FILES_ON_DISK false)
endif()
if((VEXARO_SIGN_CERT AND NOT VEXARO_SIGN_KEY) OR (VEXARO_SIGN_KEY AND NOT VEXARO_SIGN_CERT))
  message(FATAL_ERROR "VEXARO_SIGN_CERT and VEXARO_SIGN_KEY are set together or not at all")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(vx_settings INTERFACE)
target_include_directories(vx_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)

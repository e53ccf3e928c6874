# The shipped IP-to-country table: Tor's geoip files (Debian's tor-geoipdb, which
# scripts/install-deps installs) converted by tools/IPCountryPack.cpp into
# <build>/resources/ip-country.bin. QuellmarkCore_connections reads it from there, or from
# QUELLMARK_RESOURCE_DIR where a package installs its resources.
set(QUELLMARK_GEOIP_FILE "/usr/share/tor/geoip" CACHE FILEPATH "Tor's IPv4 geoip file")
set(QUELLMARK_GEOIP6_FILE "/usr/share/tor/geoip6" CACHE FILEPATH "Tor's IPv6 geoip file")
set(QUELLMARK_RESOURCE_DIR "${PROJECT_BINARY_DIR}/resources" CACHE PATH
    "Folder the core reads its resources (ip-country.bin) from")
if(NOT EXISTS "${QUELLMARK_GEOIP_FILE}" OR NOT EXISTS "${QUELLMARK_GEOIP6_FILE}")
  message(FATAL_ERROR "The IP-to-country data is missing (${QUELLMARK_GEOIP_FILE}, "
                      "${QUELLMARK_GEOIP6_FILE}): run scripts/install-deps (package tor-geoipdb)")
endif()

add_executable(quellmark-ip-country-pack "${PROJECT_SOURCE_DIR}/tools/IPCountryPack.cpp")
target_link_libraries(quellmark-ip-country-pack PRIVATE LibLZMA::LibLZMA)
# Optimised and uninstrumented in every build, so packing stays a matter of seconds.
target_compile_options(quellmark-ip-country-pack PRIVATE -O2 -fno-sanitize=all)
target_link_options(quellmark-ip-country-pack PRIVATE -fno-sanitize=all)
set(quellmark_ip_country_bin "${PROJECT_BINARY_DIR}/resources/ip-country.bin")
add_custom_command(
  OUTPUT "${quellmark_ip_country_bin}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/resources"
  COMMAND quellmark-ip-country-pack "${QUELLMARK_GEOIP_FILE}" "${QUELLMARK_GEOIP6_FILE}"
          "${quellmark_ip_country_bin}"
  DEPENDS quellmark-ip-country-pack "${QUELLMARK_GEOIP_FILE}" "${QUELLMARK_GEOIP6_FILE}"
  COMMENT "Packing the IP-to-country table"
  VERBATIM)
add_custom_target(quellmark-ip-country ALL DEPENDS "${quellmark_ip_country_bin}")
add_dependencies(QuellmarkCore_connections quellmark-ip-country)
target_compile_definitions(QuellmarkCore_connections PRIVATE
  QUELLMARK_RESOURCE_DIR="${QUELLMARK_RESOURCE_DIR}")

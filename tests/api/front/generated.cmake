# The committed forwarders.cpp is what its generator makes of the table and
# the function types of mvx/exports.h.
add_test(NAME api_front_forwarders_are_generated
  COMMAND mvx_gen_forwarders ${PROJECT_SOURCE_DIR}/api/front/generator/forwarders.table
          ${PROJECT_SOURCE_DIR}/api/include/mvx/exports.h ${PROJECT_SOURCE_DIR}/api/front/forwarders.cpp --check)

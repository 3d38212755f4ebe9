# tarn_add_proto_library(<target> <schema.proto>): generates the schema's code into the build
# tree and builds it as a shared library of its own, so that its descriptor registers once per
# process. protoc runs with the schema's own folder as its proto path, so the descriptor
# registers under the bare file name (for example "ZOLMOMessage.proto"), which the runtime's
# lookups use. The library also carries the runtime version check, which runs before the
# descriptor registers.
set(TARN_PROTOBUF_VERSION_CHECK ${CMAKE_CURRENT_LIST_DIR}/ProtobufVersionCheck.cpp)

function(tarn_add_proto_library target proto)
  get_filename_component(proto_dir ${proto} DIRECTORY)
  get_filename_component(proto_name ${proto} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/Proto)
  file(MAKE_DIRECTORY ${out})
  add_custom_command(
    OUTPUT ${out}/${proto_name}.pb.cc ${out}/${proto_name}.pb.h
    COMMAND protobuf::protoc --proto_path=${proto_dir} --cpp_out=${out} ${proto}
    DEPENDS ${proto} protobuf::protoc
    COMMENT "Generating ${proto_name}.pb.cc"
    VERBATIM)
  add_library(${target} SHARED ${out}/${proto_name}.pb.cc ${TARN_PROTOBUF_VERSION_CHECK})
  target_include_directories(${target} SYSTEM PUBLIC ${out})
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
endfunction()

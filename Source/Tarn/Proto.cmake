# The realtime message protocol, generated into the build tree. protoc runs with the schema's
# own folder as its proto path so that the descriptor registers under its bare file name
# ("ZOLMOMessage.proto"), which the runtime's lookups use.
set(ZOLMO_PROTO ${CMAKE_CURRENT_SOURCE_DIR}/Private/ZOLMOMessage.proto)
set(ZOLMO_OUT ${CMAKE_CURRENT_BINARY_DIR}/Proto)
file(MAKE_DIRECTORY ${ZOLMO_OUT})
add_custom_command(
  OUTPUT ${ZOLMO_OUT}/ZOLMOMessage.pb.cc ${ZOLMO_OUT}/ZOLMOMessage.pb.h
  COMMAND protobuf::protoc --proto_path=${CMAKE_CURRENT_SOURCE_DIR}/Private --cpp_out=${ZOLMO_OUT} ${ZOLMO_PROTO}
  DEPENDS ${ZOLMO_PROTO} protobuf::protoc
  COMMENT "Generating ZOLMOMessage.pb.cc"
  VERBATIM)

add_library(ZOLMOMessageProto SHARED
  ${ZOLMO_OUT}/ZOLMOMessage.pb.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/Proto/ProtobufVersionCheck.cpp)
target_include_directories(ZOLMOMessageProto SYSTEM PUBLIC ${ZOLMO_OUT})
target_link_libraries(ZOLMOMessageProto PUBLIC protobuf::libprotobuf)

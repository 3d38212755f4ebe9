# The realtime message protocol, generated into the build tree (see cmake/TarnProto.cmake).
tarn_add_proto_library(ZOLMOMessageProto ${CMAKE_CURRENT_SOURCE_DIR}/Private/ZOLMOMessage.proto)

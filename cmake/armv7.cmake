# Debian's hard-float cross compiler, with the target's libraries installed as multiarch packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)

# Files on a modern file system have inode numbers that a 32-bit stat cannot report.
set(CMAKE_CXX_FLAGS_INIT -D_FILE_OFFSET_BITS=64)

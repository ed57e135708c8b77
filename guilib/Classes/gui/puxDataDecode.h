#pragma once
// Packaged resources may be stored scrambled: every byte XOR-ed with one key byte, followed by the
// 12 ASCII bytes "dataencrypto". The file utilities call this hook for the extensions registered with
// setEnableDataCrypto.

#include <string>

/// Restores a scrambled buffer in place: when the last 12 bytes are the tag, `size` drops by 12 and the
/// remaining bytes are XOR-ed with the low byte of `key`; any other buffer is left as it is. Keeps no
/// state and touches no engine object, so the texture loader thread may call it.
void pux_DataDecodeFun(const std::string& path, unsigned char* buffer, long& size, int key);

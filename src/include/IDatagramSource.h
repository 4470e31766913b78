// The network source filter's custom interface and class identifiers, shared by the filter
// module and every client that drives it.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "ContractValues.h"

// {5716DFC4-F989-4E61-B7A1-9DC641FD5451}
inline constexpr IID IID_IDatagramSource = {
    0x5716dfc4, 0xf989, 0x4e61, {0xb7, 0xa1, 0x9d, 0xc6, 0x41, 0xfd, 0x54, 0x51}};
// {9A23B481-2C70-409F-94D6-F6B9769B805E}
inline constexpr CLSID CLSID_DatagramSourceFilter = {
    0x9a23b481, 0x2c70, 0x409f, {0x94, 0xd6, 0xf6, 0xb9, 0x76, 0x9b, 0x80, 0x5e}};
// {1ED116CA-2725-42E3-8E25-21A2DDC83866}
inline constexpr CLSID CLSID_SourcePropertyPage = {
    0x1ed116ca, 0x2725, 0x42e3, {0x8e, 0x25, 0x21, 0xa2, 0xdd, 0xc8, 0x38, 0x66}};

// The first two methods are COM methods; the other three (two counts and whether a stream was
// detected) are plain virtual member functions that return their value directly, so every
// caller must use this declaration.
struct IDatagramSource : public IUnknown {
    // address: dotted-decimal IPv4 text, at most 259 characters; port: 1 to 65535 (otherwise
    // E_INVALIDARG).
    virtual HRESULT STDMETHODCALLTYPE SetServer(const char* address, int port) = 0;
    // address: a caller's buffer of Contract::serverTextSize bytes.
    virtual HRESULT STDMETHODCALLTYPE GetServer(char* address, int* port) = 0;
    virtual int GetDroppedCount() = 0;
    virtual int GetBufferedCount() = 0;
    virtual bool IsStreamDetected() = 0;
};

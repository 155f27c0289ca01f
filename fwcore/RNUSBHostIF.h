// IRNUSBHostIF, the USB printer host: the maker's USB printing interfaces by port number, with raw reads and writes.
#pragma once

#include "RNTypes.h"

#define RN_USB_DEVICE_ID_SIZE 512
#define RN_USB_PORT_TEXT_SIZE 512

// The public part of one accepted interface.
struct RN_USB_DEVICE_RECORD
{
    // The interface's "Port Number"; the key of the record.
    RN_LONG nPortNumber;
    // The raw answer of the IEEE 1284 device-ID request, zero-filled behind it.
    RN_BYTE abDeviceId[RN_USB_DEVICE_ID_SIZE];
    // The device-instance part of the interface path, one byte per UTF-16 unit.
    char szPortText[RN_USB_PORT_TEXT_SIZE];
    // 1 for a device driven through IEEE 1284.4 channels, 0 for one driven through ZCL.
    RN_BYTE bIEEE1284_4;
};

// Every transfer is bracketed by its caller: Open, one Write or Read, Close.
class IRNUSBHostIF
{
public:
    virtual ~IRNUSBHostIF() {}
    virtual bool IsInitialized() = 0;
    // Enumerates the interfaces again; devices found again keep their open handles.
    virtual void Refresh() = 0;
    // A negative port gives the first record's port, any other the next record's; -1 when
    // there is no next one. Records that share a port number are each met once. While a walk
    // stands on a record, its port number names that record in every call, until the walk moves
    // on or a refresh ends it.
    virtual int NextPort(int nPort) = 0;
    virtual bool GetDeviceRecord(int nPort, RN_USB_DEVICE_RECORD* pRecord) = 0;
    // Refuses a record that is already open.
    virtual bool Open(int nPort) = 0;
    // Bytes written, or -1 when the port is not listed, closed, or the write fails.
    virtual int Write(int nPort, const RN_BYTE* pData, int nLength) = 0;
    // Bytes read (0 when nothing came within the read time-outs), or -1.
    virtual int Read(int nPort, RN_BYTE* pBuffer, int nLength) = 0;
    virtual void Close(int nPort) = 0;
};

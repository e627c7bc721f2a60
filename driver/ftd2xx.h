/*
 * The operations of the USB serial driver library that dmxtest calls, with
 * the Windows ABI the library is published with. Any library that exports
 * these names with these signatures can stand behind the tool.
 */
#ifndef DMXTEST_DRIVER_FTD2XX_H
#define DMXTEST_DRIVER_FTD2XX_H

#ifdef _WIN32
#include <windows.h>
/* On 32-bit Windows this is stdcall, where the callee takes the arguments off the stack, so a
   declaration with other arguments would unbalance it. */
#define FT_CALL WINAPI
#else
#include <stdint.h>
/* Fixed widths, since a long has 8 bytes on 64-bit Linux but 4 on Windows; a wider DWORD would
   shift every later field of FTDCB. */
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef int32_t BOOL;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef void *PVOID;
typedef void *LPVOID;
typedef DWORD *LPDWORD;
typedef void *HANDLE;
typedef const char *LPCSTR;
typedef struct _SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;
typedef struct _OVERLAPPED *LPOVERLAPPED;
/* The cast through intptr_t widens -1 to a pointer's width first. The result has all bits set and
   is not null, so a test for null does not catch it. */
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define FT_CALL
#endif

#ifndef FT_API
#define FT_API
#endif

typedef PVOID FT_HANDLE;
typedef ULONG FT_STATUS;

/* Zero is success for an FT_STATUS but failure for the BOOL of the FT_W32 calls, so the two
   results are tested in opposite ways. */
#define FT_OK 0
#define FT_DEVICE_NOT_FOUND 2u
#define FT_IO_ERROR 4u
#define FT_INVALID_PARAMETER 6u

/* A device description and its terminating NUL fill at most this many bytes. */
#define FT_DESCRIPTION_SIZE 64
/* A serial number and its terminating NUL fill at most this many bytes. */
#define FT_SERIAL_NUMBER_SIZE 16

/* Separate bits, so that a listing mode and a choice of string combine: by index with serial
   number is 0x40000001. */
#define FT_LIST_NUMBER_ONLY 0x80000000u
#define FT_LIST_BY_INDEX 0x40000000u
#define FT_OPEN_BY_SERIAL_NUMBER 0x00000001u
#define FT_OPEN_BY_DESCRIPTION 0x00000002u

#ifndef _WIN32
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

/* Codes, not counts: one stop bit is 0 and two are 2, whereas ByteSize holds the number of data
   bits itself. */
#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2
#define DTR_CONTROL_DISABLE 0
#define DTR_CONTROL_ENABLE 1
#define DTR_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_DISABLE 0
#define RTS_CONTROL_ENABLE 1
#define RTS_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_TOGGLE 3

/* Bits of one mask: aborting and clearing the transmit side together is 0x0001 | 0x0004 = 0x0005. */
#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

/* Codes for one action a call, not bits: SETRTS | CLRRTS would be 7, which is neither. */
#define SETRTS 3u
#define CLRRTS 4u
#define SETDTR 5u
#define CLRDTR 6u
#define SETBREAK 8u
#define CLRBREAK 9u
#endif

/* The line settings record: the layout of the Windows DCB, 28 bytes. */
typedef struct _FTDCB {
    DWORD DCBlength;
    DWORD BaudRate;
    /* The flags from here to fDummy2 take 15 bits, and its 17 fill the 32-bit word, bytes 8 to 11;
       a changed width must be made up there. */
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
} FTDCB, *LPFTDCB;

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(DWORD) == 4 && sizeof(ULONG) == 4 && sizeof(BOOL) == 4, "32-bit DWORD, ULONG and BOOL");
static_assert(static_cast<DWORD>(-1) > 0 && static_cast<BOOL>(-1) < 0, "DWORD unsigned, BOOL signed");
static_assert(sizeof(FTDCB) == 28, "FTDCB has the 28-byte DCB layout");
/* offsetof cannot name a bit-field, so the flags are held in place only by their neighbours,
   BaudRate at 4 and wReserved at 12; their order is not checked. */
static_assert(offsetof(FTDCB, BaudRate) == 4 && offsetof(FTDCB, wReserved) == 12 && offsetof(FTDCB, XonLim) == 14 &&
                  offsetof(FTDCB, XoffLim) == 16 && offsetof(FTDCB, ByteSize) == 18 && offsetof(FTDCB, Parity) == 19 &&
                  offsetof(FTDCB, StopBits) == 20 && offsetof(FTDCB, XonChar) == 21 &&
                  offsetof(FTDCB, XoffChar) == 22 && offsetof(FTDCB, ErrorChar) == 23 &&
                  offsetof(FTDCB, EofChar) == 24 && offsetof(FTDCB, EvtChar) == 25 && offsetof(FTDCB, wReserved1) == 26,
              "FTDCB field offsets follow the DCB");
extern "C" {
#endif

FT_API FT_STATUS FT_CALL FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD Flags);
FT_API FT_HANDLE FT_CALL FT_W32_CreateFile(LPCSTR lpszName, DWORD dwAccess, DWORD dwShareMode,
                                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreate,
                                           DWORD dwAttrsAndFlags, HANDLE hTemplate);
FT_API BOOL FT_CALL FT_W32_CloseHandle(FT_HANDLE ftHandle);
/* Reading the settings before changing and setting them keeps the fields the caller does not mean
   to touch. */
FT_API BOOL FT_CALL FT_W32_GetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb);
FT_API BOOL FT_CALL FT_W32_SetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb);
FT_API BOOL FT_CALL FT_W32_PurgeComm(FT_HANDLE ftHandle, DWORD dwMask);
FT_API BOOL FT_CALL FT_W32_EscapeCommFunction(FT_HANDLE ftHandle, DWORD dwFunc);
/* The break lasts until FT_W32_ClearCommBreak, so its length is the caller's to time. */
FT_API BOOL FT_CALL FT_W32_SetCommBreak(FT_HANDLE ftHandle);
FT_API BOOL FT_CALL FT_W32_ClearCommBreak(FT_HANDLE ftHandle);
FT_API BOOL FT_CALL FT_W32_WriteFile(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize, LPDWORD lpBytesWritten,
                                     LPOVERLAPPED lpOverlapped);

#ifdef __cplusplus
}
#endif

#endif

#pragma once
// The binary contract between the event archive viewer and a definition
// library (.etd). A library author includes this header and nothing else.
//
// A definition library is a shared object (ELF .so renamed to .etd; a DLL on
// Windows) that exports `GetInterface`. Everything behind it is COM-shaped:
// interfaces are abstract classes whose first three slots are QueryInterface,
// AddRef and Release, followed by the slots listed below, in this order.
// Slots the viewer never calls keep their positions so the called ones stay
// where the viewer expects them. See docs/etd-contract.md for the rules and a
// minimal library.
//
// Conventions
// - Every method returns an HRESULT (int32); success = sign bit clear.
//   A value travels back through a trailing out-parameter.
// - Wide strings are BSTRs: UTF-16, length-prefixed (uint32 byte count just
//   before the characters), zero-terminated. The library allocates them with
//   EtdAllocString (below), the viewer frees them with EtdFreeString. On ELF
//   both use the C library's malloc/free, which is one heap per process, so a
//   string may cross the module boundary; on Windows they are SysAllocStringLen
//   and SysFreeString. The viewer reads exactly the prefixed length; it does
//   not rely on the terminator.
// - Required calls (GetCount, GetItem, GetGUID, GetName, GetCategoryGUID,
//   GetClassGUID) must succeed; a failing one becomes an error in the viewer
//   whose text is the description the library left through the optional
//   export `GetErrorDescription` (below) or, without one, the system's text
//   for the HRESULT. Optional calls (GetIcon, DecodeData, GetInterface per
//   collection) may fail; the viewer falls back.
// - All calls come from the viewer's GUI thread, one at a time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#  include <objbase.h>
#  define ETD_CALL __stdcall
#  define ETD_EXPORT extern "C" __declspec(dllexport)
#  define ETD_LOCAL
#else
#  define ETD_CALL
#  define ETD_EXPORT extern "C" __attribute__((visibility("default")))
#  define ETD_LOCAL __attribute__((visibility("hidden")))

typedef int32_t HRESULT;

// The standard 16-byte GUID record.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// UTF-16 string with a uint32 byte-count prefix (see EtdAllocString).
typedef char16_t* BSTR;
typedef char16_t OLECHAR;

#  define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#  define FAILED(hr) (((HRESULT)(hr)) < 0)
#  define S_OK ((HRESULT)0)
#  define S_FALSE ((HRESULT)1)
#  define E_NOTIMPL ((HRESULT)0x80004001L)
#  define E_NOINTERFACE ((HRESULT)0x80004002L)
#  define E_POINTER ((HRESULT)0x80004003L)
#  define E_ABORT ((HRESULT)0x80004004L)
#  define E_FAIL ((HRESULT)0x80004005L)
#  define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#  define E_ACCESSDENIED ((HRESULT)0x80070005L)
#  define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#  define E_INVALIDARG ((HRESULT)0x80070057L)
#  define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#  define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)
#  define STG_E_ACCESSDENIED ((HRESULT)0x80030005L)

// Seek origins and Stat flags of the stream.
#  define STREAM_SEEK_SET 0
#  define STREAM_SEEK_CUR 1
#  define STREAM_SEEK_END 2
#  define STATFLAG_DEFAULT 0
#  define STATFLAG_NONAME 1
#  define STGTY_STREAM 2

// The integer resource identifier form (as MAKEINTRESOURCEW): a "name" whose
// pointer value is below 0x10000 is a number.
#  define MAKEINTRESOURCEW(i) ((const char16_t*)(uintptr_t)(uint16_t)(i))
#  define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)

struct IUnknown {
  virtual HRESULT ETD_CALL QueryInterface(const GUID& iid, void** ppv) = 0; // slot 0
  virtual uint32_t ETD_CALL AddRef() = 0;                                   // slot 1
  virtual uint32_t ETD_CALL Release() = 0;                                  // slot 2
};

struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

struct STATSTG {
  char16_t* pwcsName;   // BSTR-allocated; null with STATFLAG_NONAME
  uint32_t type;        // STGTY_STREAM
  uint64_t cbSize;      // size of the data in bytes
  FILETIME mtime, ctime, atime;
  uint32_t grfMode;
  uint32_t grfLocksSupported;
  CLSID clsid;
  uint32_t grfStateBits;
  uint32_t reserved;
};

// The stream handed to DecodeData, in the slot order of COM's IStream.
// The viewer's stream serves Read, Seek and Stat; the other slots answer
// STG_E_INVALIDFUNCTION (Clone: E_NOTIMPL).
struct IStream : IUnknown {
  virtual HRESULT ETD_CALL Read(void* pv, uint32_t cb, uint32_t* pcbRead) = 0;                // 3
  virtual HRESULT ETD_CALL Write(const void* pv, uint32_t cb, uint32_t* pcbWritten) = 0;      // 4
  virtual HRESULT ETD_CALL Seek(int64_t move, uint32_t origin, uint64_t* newPosition) = 0;    // 5
  virtual HRESULT ETD_CALL SetSize(uint64_t newSize) = 0;                                     // 6
  virtual HRESULT ETD_CALL CopyTo(IStream* stm, uint64_t cb, uint64_t* cbRead, uint64_t* cbWritten) = 0; // 7
  virtual HRESULT ETD_CALL Commit(uint32_t flags) = 0;                                        // 8
  virtual HRESULT ETD_CALL Revert() = 0;                                                      // 9
  virtual HRESULT ETD_CALL LockRegion(uint64_t offset, uint64_t cb, uint32_t lockType) = 0;   // 10
  virtual HRESULT ETD_CALL UnlockRegion(uint64_t offset, uint64_t cb, uint32_t lockType) = 0; // 11
  virtual HRESULT ETD_CALL Stat(STATSTG* stat, uint32_t statFlag) = 0;                        // 12
  virtual HRESULT ETD_CALL Clone(IStream** stm) = 0;                                          // 13
};
#endif // !_WIN32

// ---------------------------------------------------------------------------
// Interface identifiers.

// Collections, asked of GetInterface in this order.
inline constexpr GUID IID_IEvtSrcClassListIntf = {0x840FE5A9, 0x7F6C, 0x42C7, {0xB9, 0x09, 0x47, 0xF0, 0x34, 0x5D, 0x84, 0xC9}};
inline constexpr GUID IID_IEvtCatListIntf      = {0x5558664D, 0x91B4, 0x46C3, {0x9D, 0x1C, 0xE9, 0xD2, 0xB1, 0x44, 0xEB, 0xB1}};
inline constexpr GUID IID_IEvtClassListIntf    = {0xC55C7DEF, 0xAA23, 0x477E, {0x93, 0x12, 0x89, 0x9B, 0xCA, 0xB5, 0x42, 0x87}};
inline constexpr GUID IID_IEvtClassEvtListIntf = {0x17B7A129, 0x8191, 0x4DB5, {0x95, 0xFE, 0x8C, 0xD3, 0x41, 0x23, 0x47, 0x1E}};
// Kind interfaces of the items.
inline constexpr GUID IID_IEvtSrcClassIntf = {0x62E5E59A, 0xE1CB, 0x42FA, {0xB0, 0xA7, 0x1E, 0x3B, 0x3B, 0x27, 0x98, 0x04}};
inline constexpr GUID IID_IEvtCatIntf      = {0x9761F22F, 0xEFBA, 0x40F0, {0xAC, 0x16, 0x22, 0x40, 0x3C, 0x21, 0x23, 0xBB}};
inline constexpr GUID IID_IEvtClassIntf    = {0x617EBB39, 0x263C, 0x4CC6, {0x83, 0xCA, 0x0E, 0x39, 0x82, 0xE2, 0xD4, 0x1B}};
inline constexpr GUID IID_IEvtClassEvtIntf = {0x60F835E0, 0x97D2, 0x48AB, {0xB4, 0x84, 0x16, 0x1D, 0x4E, 0x28, 0xC2, 0x7C}};
// Name, GUID, icon, decoder.
inline constexpr GUID IID_IBaseEvtIntf        = {0xD16EDCD7, 0x7C49, 0x4747, {0xA7, 0x72, 0x78, 0x3D, 0x3D, 0x71, 0xCC, 0x82}};
inline constexpr GUID IID_IBaseEvtIntfExt     = {0xE5CD57FA, 0xDB06, 0x46B3, {0xAA, 0x0C, 0xAA, 0x36, 0xBF, 0xC1, 0x22, 0xD1}};
inline constexpr GUID IID_IEvtDataDecoderIntf = {0xA81BBCE8, 0xDD40, 0x4317, {0x94, 0x9B, 0xD3, 0x5A, 0x17, 0xAD, 0x57, 0xF7}};
// COM's own.
inline constexpr GUID IID_IUnknown_Etd = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IStream_Etd  = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_ISequentialStream_Etd = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};

// ---------------------------------------------------------------------------
// Interfaces.

// Common shape of the four collections.
struct IEvtListIntf : IUnknown {
  virtual HRESULT ETD_CALL GetCount(int32_t* count) = 0;                 // 3  required
  virtual HRESULT ETD_CALL Reserved4() = 0;                              // 4  never called
  virtual HRESULT ETD_CALL Reserved5() = 0;                              // 5  never called
  virtual HRESULT ETD_CALL GetItem(int32_t index, IUnknown** item) = 0;  // 6  required; item AddRef'ed
};
struct IEvtSrcClassListIntf : IEvtListIntf {};
struct IEvtCatListIntf : IEvtListIntf {};
struct IEvtClassListIntf : IEvtListIntf {};
struct IEvtClassEvtListIntf : IEvtListIntf {};

struct IBaseEvtIntf : IUnknown {
  virtual HRESULT ETD_CALL GetGUID(GUID* guid) = 0;  // 3  required; the same GUID every time
  virtual HRESULT ETD_CALL GetName(BSTR* name) = 0;  // 4  required; *name is null on entry
};

struct IBaseEvtIntfExt : IBaseEvtIntf {
  // 5  optional. resName: a zero-terminated UTF-16 resource name owned by the
  // library (not freed by the viewer) or MAKEINTRESOURCEW(id). module: any
  // address inside the module that holds the resource (EtdModuleHandle()).
  // The viewer finds the module by that address and reads its exported
  // resource table `EtdResources` (see EtdResource).
  virtual HRESULT ETD_CALL GetIcon(const char16_t** resName, void** module) = 0;
};

struct IEvtSrcClassIntf : IBaseEvtIntf {};
struct IEvtClassIntf : IBaseEvtIntf {};
struct IEvtCatIntf : IUnknown {};

struct IEvtClassEvtIntf : IUnknown {
  virtual HRESULT ETD_CALL Reserved3() = 0;                       // 3  never called
  virtual HRESULT ETD_CALL Reserved4() = 0;                       // 4  never called
  virtual HRESULT ETD_CALL GetCategoryGUID(GUID* category) = 0;   // 5  required
  virtual HRESULT ETD_CALL GetClassGUID(GUID* evtClass) = 0;      // 6  required
};

struct IEvtDataDecoderIntf : IUnknown {
  // 3  optional. data: the event's raw bytes, seek pointer at the end (seek to
  // 0 before reading). Keep your own reference to hold it past the call.
  virtual HRESULT ETD_CALL DecodeData(IStream* data, BSTR* text) = 0;
};

// ---------------------------------------------------------------------------
// Exports.

// Required. Returns the collection for iid (AddRef'ed) or fails/returns null
// for a collection the library does not have.
typedef HRESULT(ETD_CALL* TEtdGetInterface)(const GUID* iid, void** intf);
#define ETD_ENTRY_POINT "GetInterface"

// Optional. Hands over (and forgets) the description of the last failing call
// made on the calling thread: S_OK with a BSTR the viewer frees, or S_FALSE
// with *description null when there is none.
typedef HRESULT(ETD_CALL* TEtdGetErrorDescription)(BSTR* description);
#define ETD_ERROR_DESCRIPTION "GetErrorDescription"

// Optional data export: the module's resources, an array (the symbol is the
// array itself, not a pointer to it) ended by an entry whose Data is null. An entry matches a name when Name equals it (ASCII case
// ignored) or, for an integer identifier, when Name is null and Id equals it.
// Data holds a picture in a format Qt reads without plug-ins (PNG, BMP, XPM);
// the viewer scales it to 16 x 16 when it has another size.
struct EtdResource {
  const char16_t* Name;
  uint32_t Id;
  const void* Data;
  uint32_t Size;
};
#define ETD_RESOURCES "EtdResources"

// ---------------------------------------------------------------------------
// Helpers for both sides (inline; hidden so that every module keeps its own).

// Allocates a BSTR holding len UTF-16 units of s (s may be null: zeros).
ETD_LOCAL inline BSTR EtdAllocString(const char16_t* s, uint32_t len) {
#if defined(_WIN32)
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s), len);
#else
  if (len > 0x3FFFFFF0u) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + (size_t(len) + 1) * 2));
  if (!block) return nullptr;
  uint32_t bytes = len * 2;
  std::memcpy(block, &bytes, sizeof bytes);
  auto* chars = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
  if (s) std::memcpy(chars, s, size_t(len) * 2);
  else std::memset(chars, 0, size_t(len) * 2);
  chars[len] = 0;
  return chars;
#endif
}

ETD_LOCAL inline BSTR EtdAllocString(const char16_t* zeroTerminated) {
  uint32_t n = 0;
  if (zeroTerminated) while (zeroTerminated[n]) ++n;
  return EtdAllocString(zeroTerminated, n);
}

// Frees a BSTR made by EtdAllocString (null is fine).
ETD_LOCAL inline void EtdFreeString(BSTR s) {
#if defined(_WIN32)
  SysFreeString(s);
#else
  if (s) std::free(reinterpret_cast<unsigned char*>(s) - sizeof(uint32_t));
#endif
}

// Length in UTF-16 units as the prefix declares it.
ETD_LOCAL inline uint32_t EtdStringLen(const char16_t* s) {
  if (!s) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(s) - sizeof(uint32_t), sizeof bytes);
  return bytes / 2;
}

// An address inside the module that compiles this function: the `module`
// value GetIcon hands back.
ETD_LOCAL inline void* EtdModuleHandle() {
  return reinterpret_cast<void*>(&EtdModuleHandle);
}

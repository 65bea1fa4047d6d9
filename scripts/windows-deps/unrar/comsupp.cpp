// mingw-w64 declares the COM support helpers of <comutil.h> but ships no library with
// them; the UnRAR library's Windows version check (isnt.cpp) converts two narrow texts to
// BSTRs through this one.
#include <comutil.h>
#include <windows.h>

namespace _com_util {

BSTR WINAPI ConvertStringToBSTR(const char* text) {
    if (!text) return nullptr;
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return nullptr;
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length - 1));
    if (result) MultiByteToWideChar(CP_ACP, 0, text, -1, result, length);
    return result;
}

} // namespace _com_util

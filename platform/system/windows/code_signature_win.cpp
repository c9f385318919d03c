#include "platform/system/code_signature.h"
#include "platform/system/text.h"
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <vector>

namespace ks::sys {

namespace {

// The organisation (O=) of the certificate's subject; empty when it names none.
std::string organisationOf(PCCERT_CONTEXT cert) {
  char oid[] = szOID_ORGANIZATION_NAME;
  const DWORD n = CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, oid, nullptr, 0);
  if (n <= 1) return {};
  std::vector<wchar_t> name(n);
  CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, oid, name.data(), n);
  return fromWide(name.data());
}

}  // namespace

Status verifyCodeSignature(const std::string& path, const std::string& publisher) {
  const std::wstring file = toWide(path);
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof(fileInfo);
  fileInfo.pcwszFilePath = file.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  Status result;
  if (verdict != ERROR_SUCCESS) {
    result = Error::win32(int(verdict)).context("the installer's signature is not trusted");
  } else {
    // The signer: the first certificate of the first signer's chain.
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    const std::string organisation = cert && cert->pCert ? organisationOf(cert->pCert) : std::string();
    if (organisation != publisher)
      result = Error("the installer is signed by \"" + organisation + "\", not by \"" + publisher + "\"");
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return result;
}

}  // namespace ks::sys

/*
 * Decides whether an executable carries the same Authenticode signer as the running launcher, and
 * starts it only in that case. holdFile keeps the program file open without write or delete
 * sharing for the whole check and start. sameSigner first verifies both signatures with
 * WinVerifyTrust. It then compares the first signer certificates that signerCertificate extracts
 * from each file.
 */
#include "platform.h"
#include "process_start.h"
#include "utf.h"

#include <windows.h>

#include <softpub.h>
#include <vector>
#include <wincrypt.h>
#include <wintrust.h>

namespace platform {
namespace {

// Authenticode check of an open file: the signature is valid and chains to a trusted root.
bool authenticodeValid(const std::wstring &path, HANDLE file)
{
    WINTRUST_FILE_INFO fileInfo;
    ZeroMemory(&fileInfo, sizeof fileInfo);
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file;

    WINTRUST_DATA data;
    ZeroMemory(&data, sizeof data);
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // Together with cache-only URL retrieval below, the check does no revocation lookups and
    // fetches nothing from the network.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window means there is no interactive user, so no UI is shown.
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The verify step leaves state in data. This second call with CLOSE releases it whatever the
    // first call returned.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return status == ERROR_SUCCESS;
}

// The certificate of the file's (first) signer; null when it has none.
PCCERT_CONTEXT signerCertificate(const std::wstring &path)
{
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    // Only an embedded PKCS#7 signature in binary form is accepted; anything else yields no
    // certificate.
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store, &message, nullptr))
        return nullptr;
    PCCERT_CONTEXT certificate = nullptr;
    DWORD size = 0;
    // A size query comes first, then the real read; a zero size means there is no signer info.
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0) {
        std::vector<unsigned char> buffer(size);
        if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
            const auto *signer = reinterpret_cast<const CMSG_SIGNER_INFO *>(buffer.data());
            CERT_INFO wanted;
            ZeroMemory(&wanted, sizeof wanted);
            wanted.Issuer = signer->Issuer;
            wanted.SerialNumber = signer->SerialNumber;
            // The signer's issuer and serial number pick its certificate out of the certificates
            // carried in the signature's store.
            certificate = CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                     CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
        }
    }
    // The found certificate context stays usable after its store is closed, until
    // CertFreeCertificateContext releases it.
    CryptMsgClose(message);
    CertCloseStore(store, 0);
    return certificate;
}

bool sameSigner(const std::wstring &path, HANDLE file)
{
    const std::wstring own = win32::toWide(programPath());
    // Opens the launcher's own executable for reading, so it goes through the same check as the
    // other file.
    HANDLE ownFile = CreateFileW(own.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (ownFile == INVALID_HANDLE_VALUE)
        return false;
    bool same = false;
    // An unsigned (or broken) launcher has no signer and so matches nothing.
    if (authenticodeValid(own, ownFile) && authenticodeValid(path, file)) {
        PCCERT_CONTEXT mine = signerCertificate(own);
        PCCERT_CONTEXT theirs = signerCertificate(path);
        // CertCompareCertificate compares issuer and serial number. If either certificate is
        // missing, the files do not count as the same signer.
        same = mine && theirs && CertCompareCertificate(X509_ASN_ENCODING, mine->pCertInfo, theirs->pCertInfo);
        if (mine)
            CertFreeCertificateContext(mine);
        if (theirs)
            CertFreeCertificateContext(theirs);
    }
    CloseHandle(ownFile);
    return same;
}

// Held without write or delete sharing: nobody can change or replace the file
// until we close it; reading and starting it stay possible.
HANDLE holdFile(const std::wstring &path)
{
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

} // namespace

bool isTrustedBySameSigner(const std::string &path)
{
    const std::wstring wide = win32::toWide(path);
    HANDLE file = holdFile(wide);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool trusted = sameSigner(wide, file);
    CloseHandle(file);
    return trusted;
}

TrustedStart startIfTrusted(const StartRequest &request)
{
    TrustedStart result;
    const std::wstring wide = win32::toWide(request.program);
    HANDLE file = holdFile(wide);
    if (file == INVALID_HANDLE_VALUE) {
        // Only the error of the open is reported; trusted and started keep their defaults.
        result.error = GetLastError();
        return result;
    }
    // When the file is not trusted, started stays false and error stays at its default.
    result.trusted = sameSigner(wide, file);
    if (result.trusted) {
        // Started while the program file is still held, and closed only afterwards.
        const StartResult started = win32::createProcess(request);
        result.started = started.ok;
        result.error = started.error;
        result.pid = started.pid;
    }
    CloseHandle(file);
    return result;
}

} // namespace platform

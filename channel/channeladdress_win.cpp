// SPDX-License-Identifier: GPL-3.0-or-later
#include "channeladdress.h"

#include <windows.h>

#include <sddl.h>

#include <vector>

namespace {
// The user a process runs as, as its token says; empty when it cannot be read.
std::vector<unsigned char> tokenUser(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool read = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return read ? user : std::vector<unsigned char>();
}

PSID sidOf(std::vector<unsigned char> &user)
{
    return reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
}
} // namespace

QString ChannelAddress::forThisUser(const QProcessEnvironment &, bool, QString *why)
{
    std::vector<unsigned char> user = tokenUser(GetCurrentProcess());
    LPWSTR text = nullptr;
    if (user.empty() || !ConvertSidToStringSidW(sidOf(user), &text)) {
        *why = QStringLiteral("this process's user cannot be read (error %1)").arg(GetLastError());
        return QString();
    }
    const QString name = QStringLiteral("tachyline-") + QString::fromWCharArray(text);
    LocalFree(text);
    return name;
}

bool ChannelAddress::peerIsThisUser(qintptr descriptor)
{
    ULONG pid = 0;
    if (!GetNamedPipeClientProcessId(reinterpret_cast<HANDLE>(descriptor), &pid))
        return false;
    HANDLE client = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!client)
        return false;
    std::vector<unsigned char> theirs = tokenUser(client);
    CloseHandle(client);
    std::vector<unsigned char> ours = tokenUser(GetCurrentProcess());
    return !theirs.empty() && !ours.empty() && EqualSid(sidOf(theirs), sidOf(ours));
}

bool ChannelAddress::restrictToThisUser(const QString &, QString *)
{
    // The pipe was made with a security descriptor for this user alone
    // (QLocalServer::UserAccessOption); Qt keeps its handle to itself.
    return true;
}

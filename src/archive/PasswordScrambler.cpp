#include "archive/PasswordScrambler.h"

#include <vector>

QByteArray fnEncryptPwd(const QByteArray &password)
{
    // a[1..n] over the password with an "X" appended; a[0] is unused so the passes read
    // as their 1-based definition. Every value stays within 0..255.
    const QByteArray extended = password + 'X';
    const int n = int(extended.size());
    std::vector<int> a(std::size_t(n) + 1, 0);
    for (int i = 1; i <= n; ++i)
        a[i] = static_cast<unsigned char>(extended[i - 1]);

    // Each pass runs in place, so a step reads neighbours the same pass has just changed.
    for (int i = 2; i <= n; ++i)
        a[i] = ((a[i - 1] * 159) % 256) ^ a[i - 1] ^ a[i];
    for (int i = n - 1; i >= 1; --i)
        a[i] = ((a[i + 1] * 13) % 256) ^ a[i + 1] ^ a[i];
    for (int i = 3; i <= n; ++i)
        a[i] = ((a[i - 1] * 87) % 256) ^ a[i - 2] ^ a[i];
    for (int i = n - 2; i >= 1; --i)
        a[i] = ((a[i + 1] * 46) % 256) ^ a[i + 2] ^ a[i];

    QByteArray scrambled(n, '\0');
    for (int i = 1; i <= n; ++i)
        scrambled[i - 1] = char(a[i]);
    return scrambled;
}

/*
 * Encrypts backups to an office public key and decrypts them with a passphrase, using libsodium.
 * setPassphrase derives a key pair from the passphrase with Argon2id and keeps only the public
 * half, in a local key file or in the shared server row. encryptFile and encryptInto seal a random
 * per-file key to that public key, so no passphrase is needed to encrypt. They write a checksummed
 * header and then 1 MiB secretstream chunks through a background writer thread. decryptFile checks
 * the header, the office and the passphrase in that order and reports each failure as its own
 * Opened value. It writes plaintext only from chunks that authenticate.
 */
#include "BackupCrypt.h"
#include "AppPaths.h"
#include "BackupKeyStore.h"
#include "BakData.h"
#include "Database.h"
#include "FileModes.h"
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <sodium.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QByteArray kFileMagic = QByteArrayLiteral("KVBACKUP");
const QByteArray kKeyMagic = QByteArrayLiteral("KVBAKKEY");
constexpr char kVersion = 1;
constexpr int kIdBytes = 16;
// Plaintext bytes per stream chunk, 1 MiB; each encrypted chunk is larger by the stream's
// authentication bytes.
constexpr qint64 kChunk = 1 << 20;
constexpr int kSealed = crypto_box_SEALBYTES + crypto_secretstream_xchacha20poly1305_KEYBYTES;
constexpr int kStreamHeader = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr int kSaltBytes = crypto_pwhash_SALTBYTES;
// magic, version, office id, salt, ops, mem, public key
constexpr int kKeyPart = 8 + 1 + kIdBytes + kSaltBytes + 8 + 8 + crypto_box_PUBLICKEYBYTES;
constexpr int kSum = 16; // BLAKE2b of the header before it: tells a damaged header from a wrong passphrase
// The file header is the key part, then the sealed file key, then the stream header, then the
// checksum of everything before it.
constexpr int kHeader = kKeyPart + kSealed + kStreamHeader + kSum;

// A BLAKE2b hash with no key, cut to kSum bytes. It only detects accidental damage.
QByteArray sumOf(const QByteArray &bytes)
{
    QByteArray sum(kSum, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(sum.data()), kSum,
                       reinterpret_cast<const unsigned char *>(bytes.constData()), quint64(bytes.size()), nullptr, 0);
    return sum;
}

void initSodium()
{
    // sodium_init returns 1 when it has already run, so repeated calls pass; only a negative
    // result fails.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

QByteArray keyPart(const QByteArray &magic, const BackupCrypt::OfficeKey &k)
{
    // The magic is 8 bytes and the version byte follows it; parseKeyPart depends on this when it
    // reads bytes[8].
    QByteArray out = magic;
    out += kVersion;
    out += k.officeId;
    out += k.salt;
    char n[8];
    // ops and mem are stored as 8-byte little-endian values, so a file reads the same on any
    // machine.
    qToLittleEndian(k.ops, n);
    out += QByteArray(n, 8);
    qToLittleEndian(k.mem, n);
    out += QByteArray(n, 8);
    out += k.publicKey;
    return out;
}

std::optional<BackupCrypt::OfficeKey> parseKeyPart(const QByteArray &bytes, const QByteArray &magic)
{
    // Extra bytes after the key part are ignored, which lets the same parser read a whole file
    // header.
    if (bytes.size() < kKeyPart || !bytes.startsWith(magic) || bytes[8] != kVersion)
        return std::nullopt;
    BackupCrypt::OfficeKey k;
    int at = 9;
    k.officeId = bytes.mid(at, kIdBytes);
    at += kIdBytes;
    k.salt = bytes.mid(at, kSaltBytes);
    at += kSaltBytes;
    k.ops = qFromLittleEndian<quint64>(bytes.constData() + at);
    k.mem = qFromLittleEndian<quint64>(bytes.constData() + at + 8);
    at += 16;
    k.publicKey = bytes.mid(at, crypto_box_PUBLICKEYBYTES);
    // Limits beyond what a passphrase was ever set with are a damaged header, not work to do.
    if (k.ops < crypto_pwhash_OPSLIMIT_MIN || k.ops > 16 || k.mem < crypto_pwhash_MEMLIMIT_MIN
        || k.mem > (quint64(1) << 30))
        return std::nullopt;
    return k;
}

// The key pair the passphrase makes with the key's salt and limits; false when out of memory.
bool deriveKeys(const QString &passphrase, const BackupCrypt::OfficeKey &k, unsigned char *pk, unsigned char *sk)
{
    QByteArray pw = passphrase.toUtf8();
    unsigned char seed[crypto_box_SEEDBYTES];
    // The same passphrase, salt and limits always produce the same key pair. decryptFile relies on
    // this to test a passphrase by comparing public keys.
    const bool ok = crypto_pwhash(seed, sizeof seed, pw.constData(), quint64(pw.size()),
                                  reinterpret_cast<const unsigned char *>(k.salt.constData()), k.ops, size_t(k.mem),
                                  crypto_pwhash_ALG_ARGON2ID13)
            == 0
        && crypto_box_seed_keypair(pk, sk, seed) == 0;
    sodium_memzero(seed, sizeof seed);
    sodium_memzero(pw.data(), size_t(pw.size())); // the copy made here is ours to wipe
    return ok;
}

// Writes the encrypted chunks in a thread of its own, so the disk takes one chunk while the
// next is read and encrypted. A few chunks in flight at most: memory stays small.
class ChunkWriter {
public:
    // The writer starts at file offset at, which is just past the header, and m_at tracks the
    // offset for the range sync.
    ChunkWriter(int fd, qint64 at) : m_fd(fd), m_at(at), m_thread([this] { run(); }) {}
    ~ChunkWriter() { finish(); }
    ChunkWriter(const ChunkWriter &) = delete;
    ChunkWriter &operator=(const ChunkWriter &) = delete;

    // A buffer to fill: one the writer is done with, or a new one.
    QByteArray freeBuffer()
    {
        std::lock_guard lock(m_mutex);
        // New buffers are sized for one full encrypted chunk, so a recycled buffer never has to
        // grow.
        if (m_free.empty())
            return QByteArray(kChunk + crypto_secretstream_xchacha20poly1305_ABYTES, Qt::Uninitialized);
        QByteArray b = std::move(m_free.back());
        m_free.pop_back();
        return b;
    }
    // Queues bytes (waits while the queue is full); false once a write failed.
    bool put(QByteArray bytes)
    {
        std::unique_lock lock(m_mutex);
        // Blocks while kInFlight chunks are queued. It returns at once after a failure, so the
        // producer stops instead of waiting forever.
        m_room.wait(lock, [this] { return m_queue.size() < kInFlight || m_failed; });
        if (m_failed)
            return false;
        m_queue.push_back(std::move(bytes));
        m_ready.notify_one();
        return true;
    }
    // Waits for everything queued to be written; false when any of it was not.
    bool finish()
    {
        {
            std::lock_guard lock(m_mutex);
            // run exits only when the queue is empty and this flag is set, so everything queued
            // before finish is written before the join.
            m_closed = true;
            m_ready.notify_one();
        }
        // joinable makes a second call harmless, for example from the destructor after an explicit
        // finish.
        if (m_thread.joinable())
            m_thread.join();
        return !m_failed;
    }

private:
    static constexpr size_t kInFlight = 4;

    void run()
    {
        for (;;) {
            QByteArray bytes;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_queue.empty() || m_closed; });
                if (m_queue.empty())
                    return;
                bytes = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // After one failed write the remaining chunks are skipped but still recycled, so put
            // keeps being woken up.
            const bool written = !m_failed && writeAll(bytes);
            std::lock_guard lock(m_mutex);
            m_failed = m_failed || !written;
            m_free.push_back(std::move(bytes));
            m_room.notify_one();
        }
    }

    bool writeAll(const QByteArray &bytes)
    {
        const char *p = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            // Loops over short writes and retries interrupted ones. A zero return or any other
            // error fails the chunk.
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= n;
        }
        // Writing back starts now, chunk by chunk, so the flush at the end has little left.
        ::sync_file_range(m_fd, m_at, bytes.size(), SYNC_FILE_RANGE_WRITE);
        // The result of the range sync is not checked; the offset still advances by the whole
        // chunk.
        m_at += bytes.size();
        return true;
    }

    const int m_fd;
    qint64 m_at;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<QByteArray> m_queue;
    std::vector<QByteArray> m_free;
    bool m_closed = false;
    std::atomic<bool> m_failed{false};
    std::thread m_thread; // last: started once the members above exist
};

bool writeNew(const QString &path, QFile *out, QString *error)
{
    // Any existing file is removed first so that createNew makes a new one.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        *error = QStringLiteral("cannot remove %1").arg(path);
        return false;
    }
    const int fd = FileModes::createNew(path);
    // Once QFile has the descriptor it closes it itself; the explicit close covers only the case
    // where open failed.
    if (fd < 0 || !out->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    return true;
}
} // namespace

namespace BackupCrypt {
QString keyFile() { return AppPaths::file(QStringLiteral("Backup/Backup.key")); }

namespace {
std::optional<OfficeKey> localKey()
{
    QFile f(keyFile());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A missing or unreadable key file gives no key; a short or malformed one is rejected by the
    // parser.
    return parseKeyPart(f.read(kKeyPart + 1), kKeyMagic);
}
} // namespace

bool readOfficeKey(std::optional<OfficeKey> *key, QString *error)
{
    *key = localKey();
    // Without a server the local key file is the only key, possibly none.
    if (!Database::isServer())
        return true;
    QByteArray row;
    if (!BackupKeyStore::read(&row, error))
        return false;
    // An empty server row together with a local key uploads that key. The write result is ignored,
    // and the local key is still returned.
    if (row.isEmpty()) {
        // Set on this PC before the office shared one: from now on every PC's.
        if (*key) {
            QString ignored; // a clerk without the backup right: this PC's key still serves
            BackupKeyStore::write(keyPart(kKeyMagic, **key), &ignored);
        }
        return true;
    }
    *key = parseKeyPart(row, kKeyMagic);
    // A server row that cannot be parsed is an error, even when a usable local key exists.
    if (!*key) {
        *error = QStringLiteral("服务器上的备份密钥已损坏");
        return false;
    }
    return true;
}

std::optional<OfficeKey> officeKey()
{
    std::optional<OfficeKey> key;
    QString error;
    // Any read error is swallowed and gives no key.
    return readOfficeKey(&key, &error) ? key : std::nullopt;
}

bool setPassphrase(const QString &passphrase, QString *error)
{
    initSodium();
    OfficeKey k;
    std::optional<OfficeKey> old;
    if (!readOfficeKey(&old, error))
        return false;
    // The existing office id is kept, so files encrypted under the old passphrase still pass
    // decryptFile's office check.
    if (old)
        k.officeId = old->officeId;
    else
        k.officeId = QByteArray(kIdBytes, Qt::Uninitialized), randombytes_buf(k.officeId.data(), kIdBytes);
    // A new random salt on each change, so the same passphrase yields a different key pair.
    k.salt = QByteArray(kSaltBytes, Qt::Uninitialized);
    randombytes_buf(k.salt.data(), kSaltBytes);
    // Interactive limits lie within the bounds parseKeyPart accepts.
    k.ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    k.mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    unsigned char pk[crypto_box_PUBLICKEYBYTES], sk[crypto_box_SECRETKEYBYTES];
    const bool derived = deriveKeys(passphrase, k, pk, sk);
    // Decrypting needs the secret half, so it is wiped and can only be derived again from the
    // passphrase.
    sodium_memzero(sk, sizeof sk); // only the public half is kept
    if (!derived) {
        *error = QStringLiteral("not enough memory to derive the key");
        return false;
    }
    k.publicKey = QByteArray(reinterpret_cast<const char *>(pk), sizeof pk);
    // With a server the key goes only to the shared row and the local file is left unchanged.
    if (Database::isServer())
        return BackupKeyStore::write(keyPart(kKeyMagic, k), error);
    FileModes::makeDir(QFileInfo(keyFile()).absolutePath());
    // The key is written to a temporary file and then moved into place, so an interrupted write
    // never replaces the key file with a partial one.
    const QString tmp = keyFile() + QStringLiteral(".tmp");
    QFile out;
    if (!writeNew(tmp, &out, error))
        return false;
    const QByteArray bytes = keyPart(kKeyMagic, k);
    const bool written = out.write(bytes) == bytes.size() && out.flush();
    out.close();
    if (!written || !BakData::putInPlace(tmp, keyFile(), error)) {
        // putInPlace may already have set a more precise message, which is kept.
        if (error->isEmpty())
            *error = QStringLiteral("cannot write %1").arg(tmp);
        QFile::remove(tmp);
        return false;
    }
    return true;
}

bool isEncrypted(const QString &path)
{
    QFile f(path);
    // Only the first 8 bytes are compared; an unreadable file counts as not encrypted.
    return f.open(QIODevice::ReadOnly) && f.read(kFileMagic.size()) == kFileMagic;
}

bool encryptInto(const Source &source, qint64 total, const QString &tmp, const OfficeKey &key, QString *error)
{
    initSodium();
    QFile out;
    if (!writeNew(tmp, &out, error))
        return false;
    unsigned char fileKey[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    // A fresh random key for each file. Only the sealed copy is stored, and only the office secret
    // key can open it.
    crypto_secretstream_xchacha20poly1305_keygen(fileKey);
    QByteArray header = keyPart(kFileMagic, key);
    QByteArray sealed(kSealed, Qt::Uninitialized);
    crypto_box_seal(reinterpret_cast<unsigned char *>(sealed.data()), fileKey, sizeof fileKey,
                    reinterpret_cast<const unsigned char *>(key.publicKey.constData()));
    header += sealed;
    crypto_secretstream_xchacha20poly1305_state state;
    unsigned char streamHeader[kStreamHeader];
    crypto_secretstream_xchacha20poly1305_init_push(&state, streamHeader, fileKey);
    sodium_memzero(fileKey, sizeof fileKey);
    header += QByteArray(reinterpret_cast<const char *>(streamHeader), kStreamHeader);
    header += sumOf(header);
    // The header goes through QFile's buffer but the chunks go straight to the descriptor, so the
    // flush is what places the header before them.
    bool ok = out.write(header) == header.size() && out.flush();
    // Every chunk carries the header as associated data: a changed header byte is refused too.
    const auto *ad = reinterpret_cast<const unsigned char *>(header.constData());
    // Plaintext buffer reused for every read from the source.
    QByteArray buf(kChunk, Qt::Uninitialized);
    ChunkWriter writer(out.handle(), header.size());
    qint64 done = 0;
    while (ok) {
        // For example, 2.5 MiB gives chunks of 1, 1 and 0.5 MiB, and only the third carries the
        // final tag. A total of 0 gives want 0 and one empty final chunk.
        const qint64 want = std::min(kChunk, total - done);
        // The source is told the offset of the bytes it must supply.
        const qint64 n = want > 0 ? source(buf.data(), want, done) : 0;
        // A short or failed read from the source stops the stream before a final tag is written.
        if (n != want) {
            ok = false;
            break;
        }
        done += n;
        const bool last = done >= total;
        QByteArray cipher = writer.freeBuffer();
        // Recycled buffers may be larger; this sets the exact ciphertext size of this chunk.
        cipher.resize(n + crypto_secretstream_xchacha20poly1305_ABYTES);
        unsigned long long len = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, reinterpret_cast<unsigned char *>(cipher.data()), &len,
                                                   reinterpret_cast<const unsigned char *>(buf.constData()), quint64(n),
                                                   ad, quint64(header.size()),
                                                   last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
        ok = writer.put(std::move(cipher));
        if (last)
            break;
    }
    // finish runs even after a failure, so the writer thread is joined before the file is closed.
    ok = writer.finish() && ok && done == total;
    out.close();
    // The state holds the file key and is wiped.
    sodium_memzero(&state, sizeof state);
    if (!ok) {
        *error = QStringLiteral("cannot encrypt into %1").arg(tmp);
        QFile::remove(tmp);
    }
    return ok;
}

bool encryptFile(const QString &plain, const QString &dest, const OfficeKey &key, QString *error)
{
    QFile in(plain);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(plain);
        return false;
    }
    const QString tmp = BakData::tempBeside(dest);
    // The offset argument is ignored: the file is read in order, one chunk after another.
    const auto read = [&in](char *buf, qint64 n, qint64) { return in.read(buf, n); };
    // Writes a temporary file beside dest and then moves it into place, so dest never holds a
    // partial file.
    if (!encryptInto(read, in.size(), tmp, key, error))
        return false;
    if (!BakData::putInPlace(tmp, dest, error)) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

Opened decryptFile(const QString &enc, const QString &passphrase, const QString &dest, QString *error)
{
    initSodium();
    QFile in(enc);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取备份文件");
        return Opened::Failed;
    }
    const QByteArray header = in.read(kHeader);
    const auto damaged = [&] {
        *error = QStringLiteral("备份文件已损坏或被改动，没有恢复任何数据");
        return Opened::Damaged;
    };
    // The checksum is checked before anything else, so a damaged header is reported as damage
    // rather than as a wrong passphrase.
    if (header.size() < kHeader || sumOf(header.left(kHeader - kSum)) != header.right(kSum))
        return damaged();
    const auto k = parseKeyPart(header, kFileMagic);
    if (!k)
        return damaged();
    const auto mine = officeKey();
    // Checked only when this installation has a key; with none, a file from any office goes on to
    // the passphrase check.
    if (mine && mine->officeId != k->officeId) {
        *error = QStringLiteral("这个备份文件属于另一个单位，不能在这里恢复");
        return Opened::OtherOffice;
    }
    unsigned char pk[crypto_box_PUBLICKEYBYTES], sk[crypto_box_SECRETKEYBYTES];
    // Runs Argon2id with the limits stored in the file, which parseKeyPart has already bounded.
    if (!deriveKeys(passphrase, *k, pk, sk)) {
        *error = QStringLiteral("内存不足，无法计算备份口令的密钥");
        return Opened::Failed;
    }
    // Wipes the secret key on every return from here on.
    struct Wipe {
        unsigned char *p;
        size_t n;
        ~Wipe() { sodium_memzero(p, n); }
    } wipe{sk, sizeof sk};
    // A public key that does not match means the passphrase is wrong; this is reported before
    // anything is written.
    if (QByteArray(reinterpret_cast<const char *>(pk), sizeof pk) != k->publicKey) {
        *error = QStringLiteral("备份口令不正确，没有恢复任何数据");
        return Opened::WrongPassphrase;
    }
    unsigned char fileKey[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    // The sealed file key starts right after the key part, and the stream header follows it.
    if (crypto_box_seal_open(fileKey, reinterpret_cast<const unsigned char *>(header.constData() + kKeyPart), kSealed,
                             pk, sk)
        != 0)
        return damaged();
    crypto_secretstream_xchacha20poly1305_state state;
    const Wipe wipeState{reinterpret_cast<unsigned char *>(&state), sizeof state}; // it holds the file's key
    const bool started = crypto_secretstream_xchacha20poly1305_init_pull(
                             &state, reinterpret_cast<const unsigned char *>(header.constData() + kKeyPart + kSealed),
                             fileKey)
        == 0;
    sodium_memzero(fileKey, sizeof fileKey);
    if (!started)
        return damaged();
    QFile out;
    // Like writeNew elsewhere, this replaces any existing file at dest.
    if (!writeNew(dest, &out, error))
        return Opened::Failed;
    const auto *ad = reinterpret_cast<const unsigned char *>(header.constData());
    const quint64 adLen = kHeader;
    // Each read takes exactly one full encrypted chunk, the size encryptInto writes. Only the last
    // chunk is shorter.
    QByteArray cipher(kChunk + crypto_secretstream_xchacha20poly1305_ABYTES, Qt::Uninitialized);
    QByteArray plain(kChunk, Qt::Uninitialized);
    bool final = false, bad = false, writeFailed = false;
    while (!final && !bad && !writeFailed) {
        const qint64 n = in.read(cipher.data(), cipher.size());
        if (n <= 0) {
            bad = true; // ended before the final chunk: cut short
            break;
        }
        unsigned long long len = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(
                &state, reinterpret_cast<unsigned char *>(plain.data()), &len, &tag,
                reinterpret_cast<const unsigned char *>(cipher.constData()), quint64(n), ad, adLen)
            != 0) {
            bad = true;
            break;
        }
        // The final tag ends the loop. A file that ends without one is treated as cut short.
        final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        writeFailed = out.write(plain.constData(), qint64(len)) != qint64(len);
    }
    // Bytes after the final chunk were added: the file is not the one written.
    bad = bad || (final && !in.atEnd());
    // The restored data is synced to disk before Done is reported.
    writeFailed = writeFailed || !out.flush() || ::fsync(out.handle()) != 0;
    out.close();
    if (bad || writeFailed) {
        // Chunks already written are discarded whenever any later step fails.
        QFile::remove(dest);
        if (bad)
            return damaged();
        *error = QStringLiteral("无法写入 %1").arg(dest);
        return Opened::Failed;
    }
    return Opened::Done;
}
} // namespace BackupCrypt

#pragma once

#include <QString>
#include <QTemporaryDir>

// Opens the store in a fresh temporary folder, with its key in a key file beside it (no
// credential store), and closes it when it goes out of scope. Every client test that needs
// the store or the session record can use one.
class TempStore {
public:
    TempStore();
    ~TempStore();
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    // Closes the store (every pending write persisted) and opens the same folder again.
    void reopen();
    void close();

    QString directory() const { return _dir.path(); }
    QString filePath() const;
    QString keyFilePath() const;

private:
    QTemporaryDir _dir;
};

#pragma once
// A throwaway PostgreSQL cluster in a temporary folder: created and started
// on demand, stopped and removed again. As root the server programs run as
// the postgres user, which owns the folder.
#include <QString>

namespace qrd::devserver {

class PgCluster {
public:
    explicit PgCluster(QString binDir);
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    void start();  // throws std::runtime_error with a whole sentence
    void stop();   // idempotent
    bool running() const { return running_; }
    int port() const { return port_; }
    QString dataDir() const { return dir_ + "/data"; }
    QString folder() const { return dir_; }
    // How the server's own role reaches `database` (with this run's password).
    QByteArray conninfo(const QString& database) const;

private:
    int run(const QStringList& args, QString* output = nullptr) const;
    QString binDir_;
    QString dir_;
    int port_ = 0;
    QByteArray password_;
    bool running_ = false;
};

}  // namespace qrd::devserver

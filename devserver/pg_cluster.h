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

    // Creates the cluster and starts it; throws std::runtime_error with a
    // whole sentence. With `seed`, a folder saveTo() filled, the cluster
    // starts from a copy of that one instead of an empty one, and its role
    // gets a password of this run's own.
    void start(const QString& seed = {});
    void stop();   // idempotent
    // Stops the server, copies its cluster into `folder` (which must not
    // exist) for later starts to seed from, and starts it again.
    void saveTo(const QString& folder);
    bool running() const { return running_; }
    int port() const { return port_; }
    QString dataDir() const { return dir_ + "/data"; }
    QString folder() const { return dir_; }
    // How the server's own role reaches `database` (with this run's password).
    QByteArray conninfo(const QString& database) const;

    // Stops the PostgreSQL of every server folder in `tempDir` whose server
    // process is gone (killed before it could stop) and removes the folder.
    static void sweepStale(const QString& tempDir);

private:
    int run(const QStringList& args, QString* output = nullptr) const;
    void makeFolder();
    void launch();
    QString binDir_;
    QString dir_;
    int port_ = 0;
    QByteArray password_;
    bool running_ = false;
};

}  // namespace qrd::devserver

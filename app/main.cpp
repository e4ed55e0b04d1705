/*
 * Passes the arguments to runApplication(), whose result becomes the exit status.
 */
#include "app/application.h"

int main(int argc, char *argv[])
{
    return Qel3::runApplication(argc, argv);
}

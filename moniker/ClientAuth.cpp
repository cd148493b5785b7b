/*
 * Reads the exchange's state under the object's lock, so a caller waits out any step that holds
 * it.
 */
#include "moniker/ClientAuth.h"

int CClientAuth::GetState() {
    std::lock_guard lock(m_mutex);
    return m_nState;
}

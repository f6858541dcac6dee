// chatsim: the chat-service simulator as a program (work in progress).
#include "sim/chat_sim.h"

int main() { return 0; }

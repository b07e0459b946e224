// SPDX-License-Identifier: Apache-2.0
// TNFeEnvEvento: a chamada de envio do lote de eventos da NF-e (manifestação do destinatário).
#pragma once

#include "dfe/eventos/EnvEvento.h"

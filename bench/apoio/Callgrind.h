// SPDX-License-Identifier: Apache-2.0
// Contagem de instruções de um trecho pelo callgrind (repetível numa máquina carregada, ao
// contrário do relógio): zera as contagens no início e grava um arquivo com o nome do trecho no
// fim. Fora do valgrind não faz nada.
//   valgrind --tool=callgrind --callgrind-out-file=cg.%p bench_x --benchmark_filter=... \
//            --benchmark_min_time=0.000001
//   callgrind_annotate cg.<pid>.<n>   (o "Totals" de cada arquivo, dividido pelas iterações)
#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUENVAR_CALLGRIND_INICIO() CALLGRIND_ZERO_STATS
#define QUENVAR_CALLGRIND_FIM(nome) CALLGRIND_DUMP_STATS_AT(nome)
#else
#define QUENVAR_CALLGRIND_INICIO() ((void)0)
#define QUENVAR_CALLGRIND_FIM(nome) ((void)0)
#endif

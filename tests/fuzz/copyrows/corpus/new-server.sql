--
-- PostgreSQL database dump
--

\restrict pb2zGoxn59juOcZXgsusysZUzyykfryBHKzq1Cff2ECMdQbCh8VZMAPJBGF09gW

-- Dumped from database version 15.18 (Debian 15.18-0+deb12u1)
-- Dumped by pg_dump version 15.18 (Debian 15.18-0+deb12u1)

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

--
-- Data for Name: b_bidlist; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.b_bidlist (id, itemid, gccode, projectname, buildunits, buildtype, biddate, bidtime, bidaddres, artperson, cautionmon, drawing, memo, bidaffirm, countdown, gccost, transactor, zghsr, swbr, jsbr, tbf, ystbf, ywtc) FROM stdin;
\.


--
-- Data for Name: b_item; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.b_item (itemid, year, yeartext, itemname) FROM stdin;
\.


--
-- Data for Name: b_report; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.b_report (id, reprotname, reprotpath) FROM stdin;
1	投标项目一览表	Report\\投标项目一览表.fr3
2	投标工程管理台帐	Report\\投标工程管理台帐.fr3
\.


--
-- Data for Name: e_auditing; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.e_auditing (id, name) FROM stdin;
\.


--
-- Data for Name: e_jsb; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.e_jsb (id, name) FROM stdin;
\.


--
-- Data for Name: e_swb; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.e_swb (id, name) FROM stdin;
\.


--
-- Data for Name: e_transactor; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.e_transactor (id, name) FROM stdin;
\.


--
-- Data for Name: e_xmjl; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.e_xmjl (id, name) FROM stdin;
\.


--
-- Data for Name: e_zghs; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.e_zghs (id, name) FROM stdin;
\.


--
-- Data for Name: i_dbinfo; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.i_dbinfo (name, value) FROM stdin;
Format	2
MustChange:1	1
\.


--
-- Data for Name: i_sysuser; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.i_sysuser (id, name, pass, pur) FROM stdin;
1	admin		P1=1\r\nP2=1\r\nP3=1\r\nP4=1\r\nP5=1\r\nP6=1\r\nP7=1\r\nP8=1\r\nP9=1\r\nP10=1\r\nP11=1\r\nP12=1\r\nP13=1\r\nP14=1\r\nP15=1\r\nP16=1\r\nP17=1\r\nP18=1\r\nP19=1\r\nP20=1\r\nP21=1\r\nP22=1\r\nP23=1\r\n
\.


--
-- Data for Name: r_corp; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.r_corp (id, itemid, corpname, corptel, corpfax, corpaddress, refcodeshort, licencename) FROM stdin;
\.


--
-- Data for Name: r_item; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.r_item (itemid, year, yeartext, corpname) FROM stdin;
\.


--
-- Data for Name: r_reflist; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.r_reflist (id, itemid, refnumber, projectname, buildunits, introducer, intusercount, intcontact, auditing, status, datestart, dateend, buildtype, xmjl, affiche, supply, appunit, transactor, tratel, signupaddres, signupcost, elsecost, countcost, artperson, artcardcode, memo, blankout) FROM stdin;
\.


--
-- Data for Name: r_report; Type: TABLE DATA; Schema: public; Owner: korvel
--

COPY public.r_report (id, reprotname, reprotpath) FROM stdin;
1	介绍信	Report\\介绍信.fr3
2	介绍信登记台帐	Report\\介绍信登记台帐.fr3
\.


--
-- Name: b_bidlist_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.b_bidlist_id_seq', 1, false);


--
-- Name: b_item_itemid_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.b_item_itemid_seq', 1, false);


--
-- Name: b_report_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.b_report_id_seq', 2, true);


--
-- Name: e_auditing_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.e_auditing_id_seq', 1, false);


--
-- Name: e_jsb_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.e_jsb_id_seq', 1, false);


--
-- Name: e_swb_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.e_swb_id_seq', 1, false);


--
-- Name: e_transactor_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.e_transactor_id_seq', 1, false);


--
-- Name: e_xmjl_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.e_xmjl_id_seq', 1, false);


--
-- Name: e_zghs_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.e_zghs_id_seq', 1, false);


--
-- Name: i_sysuser_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.i_sysuser_id_seq', 1, true);


--
-- Name: r_corp_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.r_corp_id_seq', 1, false);


--
-- Name: r_item_itemid_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.r_item_itemid_seq', 1, false);


--
-- Name: r_reflist_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.r_reflist_id_seq', 1, false);


--
-- Name: r_report_id_seq; Type: SEQUENCE SET; Schema: public; Owner: korvel
--

SELECT pg_catalog.setval('public.r_report_id_seq', 2, true);


--
-- PostgreSQL database dump complete
--

\unrestrict pb2zGoxn59juOcZXgsusysZUzyykfryBHKzq1Cff2ECMdQbCh8VZMAPJBGF09gW

